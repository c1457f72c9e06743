// Conversations on several services: each conversation's requests (answers,
// titles, the retry after a refused key) go to its own service with that
// service's key and its own model; switching conversations brings their
// service back; the settings' service and model are those of new
// conversations and of one without messages (from the start-up one on); a
// conversation whose service is not set up here sends nothing until the
// user continues it elsewhere; a command line's address with a path is used
// as written.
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
#include "support/DemoControllerEnvironment.h"
#include "support/FakeNetworkPathSource.h"
#include "support/QtPrinters.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <functional>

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
    void settle()
    {
        ASSERT_TRUE(test::waitUntil([&] { return config->fetchesInFlight() == 0; }));
    }

    // The answers a service was asked for, as "last prompt @ model" (titles
    // left out).
    static QStringList asked(const demo::DemoService& service)
    {
        QStringList out;
        for (const auto& r : service.requests()) {
            if (r.path != "/v1/responses" || r.body.find("Generate a concise") != std::string::npos)
                continue;
            std::string prompt = "?";
            std::size_t at = 0;
            for (const char* p : {"hello first", "hello second", "first again", "hello before", "go on"})
                if (const auto found = r.body.rfind(p); found != std::string::npos && found >= at) {
                    prompt = p;
                    at = found;
                }
            out << QString::fromStdString(prompt + " @ " + nlohmann::json::parse(r.body)["model"].get<std::string>());
        }
        return out;
    }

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
    // The settings' choice for new conversations stays.
    EXPECT_EQ(config->currentServiceId(), secondId);
    EXPECT_EQ(vm->newChatServiceName(), "Second");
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
    // The conversation keeps its service for what follows (its title, the
    // next answer); the next conversation gets the new one.
    send("hello second");
    EXPECT_EQ(answerRequests(slow),
              (QStringList{"Bearer sk-slow: #long 4", "Bearer sk-slow: title", "Bearer sk-slow: hello second"}));
    EXPECT_TRUE(answerRequests(second).isEmpty());
    vm->createNewChat();
    send("hello second");
    EXPECT_EQ(answerRequests(second), (QStringList{"Bearer sk-second: hello second", "Bearer sk-second: title"}));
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
    vm->createNewChat();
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
    // A bare host gets /v1; an address with a path is taken as written.
    EXPECT_EQ(testConnection(base + "/openai"),
              "127.0.0.1 answered 404 for /models. The address may need /v1 at the end.");
    EXPECT_EQ(testConnection(base), "Connected: 4 models.");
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

TEST_F(ServicesGeneration, AConversationWithMessagesKeepsItsServiceAndModelWhateverTheSettingsSay)
{
    ServiceSettings settings(*config);
    // The first service marks a model as reading images; the second does not.
    config->setModelAcceptsImages(firstId, "demo-reasoner", true);
    send("hello first");
    const QString firstChat = vm->currentChatId();
    ASSERT_EQ(vm->currentModelId(), "gpt-4.1");

    // "Use" on the second service and another model for new conversations,
    // while the first conversation is on screen: it stays as it is.
    settings.setCurrentServiceId(secondId);
    settle();
    settings.setCurrentModelId("o4-mini");
    EXPECT_EQ(vm->currentChat()->serviceId, firstId);
    EXPECT_EQ(vm->currentServiceId(), firstId);
    EXPECT_EQ(vm->currentModelId(), "gpt-4.1");
    EXPECT_EQ(vm->currentChat()->modelType.id, "gpt-4.1");

    // A new conversation goes with the settings.
    vm->createNewChat();
    EXPECT_EQ(vm->currentChat()->serviceId, secondId);
    EXPECT_EQ(vm->currentModelId(), "o4-mini");
    send("hello second");

    // Back on the first, its picker offers its own service's models, and a
    // model picked there is the conversation's, not that of new ones.
    vm->selectChat(firstChat);
    const auto models = vm->currentChatModels();
    const auto reasoner = std::find_if(models.cbegin(), models.cend(),
                                       [](const ModelType& m) { return m.id == "demo-reasoner"; });
    ASSERT_NE(reasoner, models.cend());
    EXPECT_TRUE(reasoner->isMultimodal);
    vm->changeModel(QStringLiteral("demo-reasoner"));
    EXPECT_TRUE(vm->currentModelIsMultimodal());
    EXPECT_EQ(config->currentModelId(), "o4-mini");
    send("first again");

    EXPECT_EQ(asked(first), (QStringList{"hello first @ gpt-4.1", "first again @ demo-reasoner"}));
    EXPECT_EQ(asked(second), QStringList{"hello second @ o4-mini"});
    EXPECT_EQ(answerRequests(first).filter("Bearer sk-first").size(), answerRequests(first).size());
}

TEST_F(ServicesGeneration, AConversationWhoseServiceIsNotSetUpHereWaitsForTheUsersChoice)
{
    struct Case {
        const char* name;
        std::function<Chat()> make;
    };
    const auto answered = [&](std::optional<QString> serviceId) {
        Chat chat = Chat::make(Chat::generateReverseId(QDateTime::currentMSecsSinceEpoch()), "Old", {},
                               QDateTime::currentDateTimeUtc(), ModelType::fromServiceId("old-model"));
        Message question;
        question.role = MessageRole::user;
        question.content = "hello before";
        Message answer;
        answer.role = MessageRole::assistant;
        answer.content = "Hi.";
        chat.messages = {question, answer};
        chat.serviceId = std::move(serviceId);
        return chat;
    };
    const Case cases[] = {
        {"its service was removed while it was on screen",
         [&] {
             const QString gone = add("Gone", second, "sk-gone");
             vm->createNewChat();
             vm->changeService(gone);
             send("hello second");
             EXPECT_EQ(answerRequests(second).size(), 2);  // the answer and its title
             const Chat chat = *vm->currentChat();
             EXPECT_FALSE(config->removeService(gone));
             return chat;
         }},
        {"imported from elsewhere", [&] { return answered(QStringLiteral("0b7a5e3c-unknown-here")); }},
        {"imported without a service", [&] { return answered(std::nullopt); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Chat chat = c.make();
        ASSERT_TRUE(config->setCurrentService(firstId));
        vm->selectChat(chat);
        ASSERT_EQ(vm->currentChatId(), chat.id);
        EXPECT_TRUE(vm->isChatServiceMissing());
        EXPECT_EQ(vm->newChatServiceName(), "First");
        EXPECT_TRUE(vm->currentChatModels().isEmpty());

        // Nothing goes anywhere: not the current service, not the one that is gone.
        first.clearRequests();
        second.clearRequests();
        vm->sendMessage("go on");
        vm->regenerateLastResponse();
        vm->editMessage(0, "hello again");
        EXPECT_FALSE(vm->isLoading());
        EXPECT_EQ(vm->messages(), chat.messages);
        QCoreApplication::processEvents();
        EXPECT_TRUE(first.requests().empty());
        EXPECT_TRUE(second.requests().empty());

        // Continuing binds it to the current service and model, and keeps it so.
        QList<Chat> kept;
        const auto keeping = QObject::connect(vm.get(), &ChatViewModel::chatAtRest,
                                              [&](const Chat& at) { kept.append(at); });
        vm->continueWithCurrentService();
        QObject::disconnect(keeping);
        EXPECT_FALSE(vm->isChatServiceMissing());
        EXPECT_EQ(vm->currentChat()->serviceId, firstId);
        EXPECT_EQ(vm->currentModelId(), config->currentModelId());
        ASSERT_EQ(kept.size(), 1);
        EXPECT_EQ(kept.first().serviceId, firstId);
        EXPECT_EQ(kept.first().modelType.id, config->currentModelId());
        send("go on");
        EXPECT_FALSE(lastMessage().streamError.has_value());
        EXPECT_EQ(asked(first), QStringList{"go on @ " + config->currentModelId()});
        EXPECT_TRUE(second.requests().empty());
    }
}

TEST(StartUpConversation, GoesWithTheModelTheSettingsShowOnceTheServicesListArrives)
{
    // The model remembered from the last run is one only the service lists;
    // the controller is made before that list arrives, as at every start.
    test::DemoControllerEnvironment env;
    ASSERT_TRUE(env.service.start());
    env.store.setValue("selectedModel", QStringLiteral("demo-reasoner"));
    env.config = std::make_unique<AppConfig>(env.store, std::make_unique<test::FakeNetworkPathSource>());
    env.config->setApiHost(QString::fromStdString(env.service.baseUrl()));
    env.settings = std::make_unique<SettingsManager>(env.store);
    env.summary = std::make_unique<ThinkingSummaryService>(env.clock);
    env.config->setApiKey("sk-test");
    auto vm = env.makeController();
    ASSERT_TRUE(test::waitUntil([&] { return env.config->fetchesInFlight() == 0; }));

    EXPECT_EQ(env.config->currentModelId(), "demo-reasoner");
    EXPECT_EQ(vm->currentModelId(), "demo-reasoner");
    EXPECT_EQ(vm->currentChat()->modelType.id, "demo-reasoner");
    // Ctrl+N gives the same blank conversation, as it was.
    vm->createNewChat();
    EXPECT_EQ(vm->chats().size(), 1);
    vm->sendMessage("hello");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading() && vm->titleRequestsInFlight() == 0; }, 60000));
    EXPECT_FALSE(vm->messages().last().streamError.has_value());
    EXPECT_EQ(vm->currentChat()->modelType.id, "demo-reasoner");
    int answers = 0;
    for (const auto& r : env.service.requests()) {
        if (r.path != "/v1/responses" || r.body.find("Generate a concise") != std::string::npos)
            continue;
        ++answers;
        EXPECT_EQ(nlohmann::json::parse(r.body)["model"], "demo-reasoner");
    }
    EXPECT_EQ(answers, 1);

    // The settings' model picker changes the next conversation, not this one.
    ServiceSettings settings(*env.config);
    settings.setCurrentModelId("o4-mini");
    EXPECT_EQ(vm->currentModelId(), "demo-reasoner");
    vm->createNewChat();
    EXPECT_EQ(vm->currentModelId(), "o4-mini");
    settings.setCurrentModelId("gpt-4.1-mini");
    EXPECT_EQ(vm->currentModelId(), "gpt-4.1-mini");
    EXPECT_EQ(vm->currentChat()->modelType.id, "gpt-4.1-mini");
}

TEST(CommandLineAddress, AnAddressWithItsPathIsUsedAsWritten)
{
    test::DemoControllerEnvironment env;
    ASSERT_TRUE(env.service.start());
    ASSERT_TRUE(env.connect(QString::fromStdString(env.service.baseUrl()) + "/v1/", "sk-test"));
    EXPECT_EQ(env.config->availableModels().size(), int(demo::DemoService::modelIds().size()));
    auto vm = env.makeController();
    vm->sendMessage("hello");
    ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading() && vm->titleRequestsInFlight() == 0; }, 60000));
    EXPECT_FALSE(vm->messages().last().streamError.has_value());
    QStringList paths;
    for (const auto& r : env.service.requests())
        paths << QString::fromStdString(r.path);
    EXPECT_EQ(paths, (QStringList{"/v1/models", "/v1/responses", "/v1/responses"}));
}
