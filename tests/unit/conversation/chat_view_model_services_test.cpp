// Conversations on several services: each conversation's requests (answers,
// titles, the retry after a refused key) go to its own service with that
// service's key; switching conversations brings their service back; a
// change of service leaves an answer already arriving alone.
#include "client/OpenAI.h"
#include "config/AppConfig.h"
#include "config/ServiceSettings.h"
#include "config/SettingsManager.h"
#include "conversation/ChatViewModel.h"
#include "conversation/ErrorWording.h"
#include "demo/DemoService.h"
#include "platform/BackgroundActivity.h"
#include "platform/Haptics.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/SystemClock.h"
#include "streaming/ThinkingSummaryService.h"
#include "support/FakeNetworkPathSource.h"
#include "support/QtPrinters.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace quorvel;

namespace {

demo::DemoService::Options options(demo::DemoService::Protocol protocol, int delayMs = 0)
{
    demo::DemoService::Options o;
    o.protocol = protocol;
    o.delayMs = delayMs;
    return o;
}

class ServicesGeneration : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(first.start() && second.start() && slow.start() && chatOnly.start());
        config = std::make_unique<AppConfig>(store, std::make_unique<test::FakeNetworkPathSource>());
        firstId = add("First", first, "sk-first");
        secondId = add("Second", second, "sk-second");
        ASSERT_TRUE(config->setCurrentService(firstId));
        ASSERT_TRUE(test::waitUntil([&] { return config->fetchesInFlight() == 0; }));
        settings = std::make_unique<SettingsManager>(store);
        summary = std::make_unique<ThinkingSummaryService>(clock);
        vm = std::make_unique<ChatViewModel>(ChatViewModel::Environment{config.get(), settings.get(), &clock, &haptics,
                                                                        &background, &store, summary.get()});
    }

    QString add(const QString& name, const demo::DemoService& service, const std::optional<QString>& key,
                ServiceProtocol protocol = ServiceProtocol::responses)
    {
        Service s;
        s.name = name;
        s.url = QString::fromStdString(service.baseUrl()) + "/v1";
        s.protocol = protocol;
        s.needsKey = key.has_value();
        EXPECT_FALSE(config->addService(s));
        if (key)
            config->storeServiceKey(s.id, *key);
        return s.id;
    }
    // Sends and waits for the answer and its title.
    void send(const QString& text)
    {
        vm->sendMessage(text);
        ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading() && vm->titleRequestsInFlight() == 0; }, 60000));
    }
    const Message& lastMessage() const { return vm->messages().last(); }

    // The answer and title requests a service received, as "key: first words".
    static QStringList answerRequests(const demo::DemoService& service)
    {
        QStringList out;
        for (const auto& r : service.requests()) {
            if (r.path != "/v1/responses" && r.path != "/v1/chat/completions")
                continue;
            QString key = "none";
            for (const auto& [name, value] : r.headers)
                if (name == "Authorization")
                    key = QString::fromStdString(value);
            const bool title = r.body.find("Generate a concise") != std::string::npos;
            // The prompt is the last message of the request.
            QString prompt = "?";
            std::size_t at = 0;
            for (const char* p : {"hello first", "hello second", "first again", "#long 4", "#reasoning once"})
                if (const auto found = r.body.rfind(p); found != std::string::npos && found >= at && !title) {
                    prompt = p;
                    at = found;
                }
            out << key + ": " + (title ? QStringLiteral("title") : prompt);
        }
        return out;
    }

    demo::DemoService first;
    demo::DemoService second;
    demo::DemoService slow{options(demo::DemoService::Protocol::both, 3)};
    demo::DemoService chatOnly{options(demo::DemoService::Protocol::chatCompletions)};
    QTemporaryDir dir;
    JsonPreferenceStore store{dir.filePath("p.json")};
    SystemClock clock;
    Haptics haptics;
    BackgroundActivity background;
    std::unique_ptr<AppConfig> config;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<ThinkingSummaryService> summary;
    std::unique_ptr<ChatViewModel> vm;
    QString firstId;
    QString secondId;
};

}  // namespace

TEST_F(ServicesGeneration, EachConversationTalksToItsOwnServiceAndSwitchingBringsItBack)
{
    EXPECT_EQ(vm->currentServiceId(), firstId);
    send("hello first");
    const QString firstChat = vm->currentChatId();
    EXPECT_EQ(vm->currentChat()->serviceId, firstId);

    vm->createNewChat();
    vm->changeService(secondId);
    EXPECT_EQ(vm->currentChat()->serviceId, secondId);
    EXPECT_EQ(config->currentServiceId(), secondId);
    send("hello second");
    EXPECT_FALSE(lastMessage().streamError.has_value());

    vm->selectChat(firstChat);
    EXPECT_EQ(vm->currentServiceId(), firstId);
    EXPECT_EQ(vm->currentServiceName(), "First");
    EXPECT_EQ(config->currentServiceId(), firstId);
    send("first again");
    EXPECT_FALSE(lastMessage().streamError.has_value());

    EXPECT_EQ(answerRequests(first),
              (QStringList{"Bearer sk-first: hello first", "Bearer sk-first: title", "Bearer sk-first: first again"}));
    EXPECT_EQ(answerRequests(second), (QStringList{"Bearer sk-second: hello second", "Bearer sk-second: title"}));
    // The record names its service.
    EXPECT_EQ(Json(*vm->currentChat())["serviceId"], firstId.toStdString());
}

TEST_F(ServicesGeneration, ChangingTheServiceLeavesTheAnswerArrivingAlone)
{
    const QString slowId = add("Slow", slow, "sk-slow");
    vm->changeService(slowId);
    vm->sendMessage("#long 4");
    ASSERT_TRUE(test::waitUntil([&] { return !lastMessage().content.isEmpty(); }, 30000));
    vm->changeService(secondId);
    EXPECT_TRUE(vm->isLoading());
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading() && vm->titleRequestsInFlight() == 0; }, 60000));
    EXPECT_FALSE(lastMessage().streamError.has_value());
    EXPECT_GT(lastMessage().content.size(), 3000);
    // The requests that follow (its title, the next answer) go to the new service.
    send("hello second");
    EXPECT_EQ(answerRequests(slow), QStringList{"Bearer sk-slow: #long 4"});
    EXPECT_EQ(answerRequests(second), (QStringList{"Bearer sk-second: title", "Bearer sk-second: hello second"}));
}

TEST_F(ServicesGeneration, ARefusalForWantOfAKeyAsksForThatServicesKey)
{
    const QString keyless = add("Keyless", second, std::nullopt);
    QSignalSpy asked(vm.get(), &ChatViewModel::apiKeyRequested);
    vm->changeService(keyless);
    send("hello second");
    EXPECT_EQ(lastMessage().streamError.value_or(""), "Invalid API key. Please check your key and try again.");
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.first().first().toString(), keyless);
    // Retried once, both times without a key.
    EXPECT_EQ(answerRequests(second), (QStringList{"none: hello second", "none: hello second"}));

    // A wrong key keeps its sentence and asks for nothing.
    config->storeServiceKey(firstId, "bad-key");
    vm->changeService(firstId);
    send("hello first");
    EXPECT_EQ(lastMessage().streamError.value_or(""), "Invalid API key. Please check your key and try again.");
    EXPECT_EQ(asked.count(), 1);
}

TEST_F(ServicesGeneration, AnAutomaticServiceRemembersTheProtocolThatAnswered)
{
    const QString automatic = add("Auto", chatOnly, "sk-auto", ServiceProtocol::automatic);
    vm->changeService(automatic);
    EXPECT_TRUE(vm->isWebSearchAvailable());
    send("#reasoning once");
    EXPECT_FALSE(lastMessage().streamError.has_value());
    EXPECT_EQ(config->service(automatic)->resolvedProtocol, ServiceProtocol::chatCompletions);
    EXPECT_FALSE(vm->isWebSearchAvailable());
    // Kept with the service, so the next start asks in that protocol at once.
    AppConfig again(store, std::make_unique<test::FakeNetworkPathSource>());
    EXPECT_EQ(again.service(automatic)->effectiveProtocol(), ServiceProtocol::chatCompletions);
    EXPECT_EQ(again.makeClient(automatic)->configuration().protocol, ServiceProtocol::chatCompletions);
}

TEST_F(ServicesGeneration, AnAutomaticServiceAnsweredWithAPageLearnsNothingAndSaysSo)
{
    // Both protocols answer with a web page: the answer says so, with Try
    // again, and the service is not taken to speak either.
    const QString automatic = add("Auto", first, "sk-auto", ServiceProtocol::automatic);
    vm->changeService(automatic);
    send("#fail html hello");
    EXPECT_EQ(lastMessage().streamError.value_or("(none)"),
              "The service at 127.0.0.1 did not answer like a model service.");
    EXPECT_FALSE(lastMessage().isRequestError);
    EXPECT_EQ(lastMessage().content, "");
    EXPECT_EQ(vm->currentChat()->title, Chat::kPlaceholderTitle);
    EXPECT_FALSE(config->service(automatic)->resolvedProtocol);

    // Once it answers, it is known by the protocol it answered in.
    send("hello first");
    EXPECT_FALSE(lastMessage().streamError.has_value());
    EXPECT_EQ(config->service(automatic)->resolvedProtocol, ServiceProtocol::responses);
}

TEST_F(ServicesGeneration, TheConnectionTestSaysWhereTheAddressIsWrong)
{
    ServiceSettings serviceSettings(*config);
    serviceSettings.setErrorWording(&ErrorWording::formatUserFriendlyError);
    const auto testConnection = [&](const QString& url) {
        Service s;
        s.name = url;
        s.url = url;
        s.needsKey = true;
        EXPECT_FALSE(config->addService(s));
        config->storeServiceKey(s.id, QStringLiteral("sk-test"));
        QSignalSpy tested(&serviceSettings, &ServiceSettings::connectionTested);
        serviceSettings.testConnection(s.id);
        return tested.wait(20000) ? tested.first().at(2).toString() : QStringLiteral("(no answer)");
    };
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closed = probe.serverPort();
    probe.close();

    const QString base = QString::fromStdString(first.baseUrl());
    EXPECT_EQ(testConnection(base), "127.0.0.1 answered 404 for /models. The address may need /v1 at the end.");
    EXPECT_EQ(testConnection(QStringLiteral("http://127.0.0.1:%1/v1").arg(closed)),
              QStringLiteral("Nothing is answering at 127.0.0.1:%1. Is the service running?").arg(closed));
    EXPECT_EQ(testConnection(base + "/v1"), "Connected: 4 models.");
}

TEST_F(ServicesGeneration, AModelMarkedAsTakingImagesTakesThemFromNowOn)
{
    vm->changeModel(QStringLiteral("demo-reasoner"));
    ASSERT_EQ(vm->currentModelId(), "demo-reasoner");
    EXPECT_FALSE(vm->currentModelIsMultimodal());
    QSignalSpy changed(vm.get(), &ChatViewModel::currentModelChanged);
    config->setModelAcceptsImages(firstId, "demo-reasoner", true);
    EXPECT_TRUE(vm->currentModelIsMultimodal());
    EXPECT_EQ(changed.count(), 1);
}
