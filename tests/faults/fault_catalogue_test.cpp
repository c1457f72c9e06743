// The fault catalogue: every way an answer can go wrong, each run through the
// real controller and client against the in-process demo service over
// loopback. After any fault the user must see the right sentence, keep every
// word that arrived, find nothing still running, and be able to go on.
#include "FaultEnvironment.h"

#include "demo/DemoScenarios.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <functional>
#include <sstream>

using namespace quorvel;

namespace {

using Time = test::FaultEnvironment::Time;

// The text deltas the demo service's script sends for a prompt, in order.
QStringList scriptedDeltas(const std::string& prompt)
{
    const nlohmann::json body = {{"model", "gpt-4.1"},
                                 {"stream", true},
                                 {"input", nlohmann::json::array({{{"role", "user"}, {"content", prompt}}})}};
    QStringList deltas;
    for (const std::string& piece : demo::DemoScenarios::answer(body, true).pieces) {
        std::istringstream lines(piece);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("data: ", 0) != 0)
                continue;
            const auto event = nlohmann::json::parse(line.substr(6), nullptr, false);
            if (event.is_object() && event.value("type", "") == "response.output_text.delta" &&
                event.contains("delta") && event["delta"].is_string())
                deltas << QString::fromStdString(event["delta"].get<std::string>());
        }
    }
    return deltas;
}

QString firstDeltas(const QStringList& deltas, qsizetype n)
{
    return QStringList(deltas.mid(0, n)).join(QString());
}

// How many whole deltas the text is made of, or -1 when it is not a run of
// first deltas (a word cut or garbled).
int deltasKept(const QString& text, const QStringList& deltas)
{
    QString sofar;
    for (int k = 0;; ++k) {
        if (sofar == text)
            return k;
        if (k == deltas.size() || sofar.size() >= text.size())
            return -1;
        sofar += deltas[k];
    }
}

class FaultTest : public ::testing::Test {
protected:
    void start(demo::DemoService::Options options = {}, Time time = Time::real)
    {
        vm.reset();
        env = std::make_unique<test::FaultEnvironment>(std::move(options), time);
        ASSERT_TRUE(env->start());
        makeController();
    }

    void makeController()
    {
        vm.reset();
        vm = env->makeController();
    }

    // Generous: the sanitizer build runs several times slower.
    bool waitIdle(int timeoutMs = 60000)
    {
        return test::waitUntil([&] { return !vm->isLoading(); }, timeoutMs);
    }

    const Message& lastMessage() const { return vm->messages().last(); }

    const Chat* chat(const QString& id) const
    {
        const auto it =
            std::find_if(vm->chats().cbegin(), vm->chats().cend(), [&](const Chat& c) { return c.id == id; });
        return it == vm->chats().cend() ? nullptr : &*it;
    }

    // Answer requests whose last user message is this text (title requests
    // are not counted).
    std::vector<nlohmann::json> answerRequests(const std::string& text) const
    {
        std::vector<nlohmann::json> found;
        for (const auto& r : env->service.requests()) {
            if (r.path != "/v1/responses")
                continue;
            const auto body = nlohmann::json::parse(r.body, nullptr, false);
            if (!demo::DemoScenarios::isTitleRequest(body) && demo::DemoScenarios::lastUserText(body) == text)
                found.push_back(body);
        }
        return found;
    }

    // Nothing of the answer is still running anywhere.
    void expectNothingRunning() const
    {
        EXPECT_FALSE(vm->isLoading());
        for (const Chat& c : vm->chats())
            EXPECT_FALSE(c.hasActiveStream) << c.title.toStdString();
        ASSERT_TRUE(vm->currentChat());
        EXPECT_FALSE(vm->currentChat()->hasActiveStream);
        EXPECT_EQ(vm->thinkingSummary(), "");
        EXPECT_EQ(vm->webSearchSummary(), "");
        EXPECT_TRUE(env->background.activeNames().isEmpty());
    }

    // The next message in the same controller gets the whole plain answer.
    void expectNextMessageWorks()
    {
        vm->sendMessage("hello again");
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(lastMessage().streamError.value_or("(none)"), "(none)");
        EXPECT_EQ(lastMessage().content, plain.join(QString()));
        EXPECT_FALSE(vm->currentChat()->hasActiveStream);
    }

    std::unique_ptr<test::FaultEnvironment> env;
    std::unique_ptr<ChatViewModel> vm;
    // The plain answer every prompt without a scenario keyword gets.
    const QStringList plain = scriptedDeltas("hello");
};

constexpr int kAll = -1;

}  // namespace

TEST_F(FaultTest, StatusAndStreamFaultsShowTheirSentenceAndKeepWhatArrived)
{
    start();
    ASSERT_GT(plain.size(), 6);

    struct Case {
        const char* prompt;
        std::optional<QString> sentence;  // absent: the answer carries no error
        bool isRequestError;
        int keptDeltas;  // the first deltas of the plain answer the message shows; kAll for all of it
        std::size_t requests = 1;
        double timeoutSeconds = AppConfig::kDefaultRequestTimeoutSeconds;
    };
    const QString serverError = "The server encountered an error. Please try again later.";
    const QString generic = "An error occurred. Please try again.";
    const Case cases[] = {
        // The key is refused once: one retry with a fresh client gets the answer.
        {"#fail 401-once hello", std::nullopt, false, kAll, 2},
        {"#fail 404 hello", "Model not found. The selected model may not be available on your plan.", true, 0},
        {"#fail 429 hello", "Rate limit exceeded. Please wait a moment and try again.", true, 0},
        {"#fail 500 hello", serverError, false, 0},
        {"#fail 503 hello", serverError, false, 0},
        // A 200 stream whose body is an error body: the service's own words.
        {"#fail error-body hello", "You exceeded your current quota, please check your plan and billing details.",
         false, 0},
        // An error status is judged by its status; the body is never read.
        {"#fail deep-error-400 hello", "Request failed (status 400). Please try again.", true, 0},
        // The client refuses the deep body unread; a JSON body that is not a
        // readable error is still an error, never an empty answer.
        {"#fail deep-error-body hello", generic, false, 0},
        // A web page where the event stream belongs: an error, never an empty answer.
        {"#fail html hello", "The service at 127.0.0.1 did not answer like a model service.", false, 0},
        {"#fail drop-after 5 hello", "Network connection was lost.", false, 5},
        {"#fail drop-after 0 hello", "Network connection was lost.", false, 0},
        // A short time-out, still far above any pause of a loaded machine.
        {"#fail stall-after 4 hello", "Request timed out. Please try again.", false, 4, 1, 4.0},
        {"#fail bad-event hello", generic, false, 3},
        {"#fail unknown-event hello", std::nullopt, false, kAll},
        {"#fail error-event hello", "The model stopped answering because of an internal error.", false, 3},
        {"#fail response-failed hello", "The response could not be completed.", false, 3},
        // Bytes that are not UTF-8 make the event unreadable: the answer stops
        // there with the general sentence; nothing before it is lost or mangled.
        {"#fail bad-utf8 hello", generic, false, 3},
        // Refused before it is parsed, without exhausting the stack.
        {"#fail deep-event hello", generic, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        if (env->config->requestTimeoutSeconds() != c.timeoutSeconds) {
            // Taken by clients made from now on.
            env->config->setRequestTimeoutSeconds(c.timeoutSeconds);
            makeController();
        }
        vm->createNewChat(std::nullopt, std::nullopt, false);
        vm->sendMessage(c.prompt);
        ASSERT_TRUE(waitIdle());
        const Message& answer = lastMessage();
        EXPECT_EQ(answer.streamError.value_or("(none)"), c.sentence.value_or("(none)"));
        EXPECT_EQ(answer.isRequestError, c.isRequestError);
        EXPECT_EQ(answer.content, c.keptDeltas == kAll ? plain.join(QString()) : firstDeltas(plain, c.keptDeltas));
        EXPECT_FALSE(answer.isThinking);
        EXPECT_EQ(answerRequests(c.prompt).size(), c.requests) << "only a refused key is retried";
        expectNothingRunning();
        expectNextMessageWorks();
    }
}

TEST_F(FaultTest, APauseShowsWhatArrivedBeforeIt)
{
    // The four words arrive in one burst, faster than the refresh interval,
    // then nothing more: they show while the answer waits, not at the
    // time-out.
    start();
    vm->sendMessage("#fail stall-after 4 hello");
    ASSERT_TRUE(test::waitUntil([&] { return lastMessage().content == firstDeltas(plain, 4); }, 10000))
        << lastMessage().content.toStdString();
    EXPECT_TRUE(vm->isLoading()) << "still waiting for the rest";
    vm->cancelGeneration();
    expectNothingRunning();
}

TEST_F(FaultTest, TwentyMegabyteEventIsTakenWhole)
{
    start();
    const std::string prompt = "#fail huge-event hello";
    const QStringList deltas = scriptedDeltas(prompt);
    ASSERT_EQ(deltas.size(), plain.size() + 1);
    ASSERT_EQ(deltas[3].size(), 20 * 1024 * 1024);
    const QString expected = deltas.join(QString());

    vm->sendMessage(QString::fromStdString(prompt));
    ASSERT_TRUE(waitIdle(120000));
    EXPECT_EQ(lastMessage().streamError.value_or("(none)"), "(none)");
    // Compared without printing: a failure must not dump 20 MB.
    EXPECT_EQ(lastMessage().content.size(), expected.size());
    EXPECT_TRUE(lastMessage().content == expected);
    EXPECT_FALSE(lastMessage().contentChunks.isEmpty());
    expectNothingRunning();
    expectNextMessageWorks();
}

TEST_F(FaultTest, UnreachableServiceShowsItsSentenceAndTheControllerGoesOn)
{
    // A port nobody listens on (until the service comes back there).
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    std::unique_ptr<demo::DemoService> revived;

    struct Case {
        const char* name;
        std::function<void(test::FaultEnvironment&)> breakIt;
        QString sentence;
        bool isRequestError;
        // Puts things right for the same controller; absent: left as it is.
        std::function<void(test::FaultEnvironment&)> repair;
    };
    const char* network = "Network error. Please check your connection.";
    const Case cases[] = {
        {"connection refused",
         [&](auto& e) { e.config->setApiHost(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)); },
         QStringLiteral("Nothing is answering at 127.0.0.1:%1. Is the service running?").arg(closedPort), false,
         [&](auto&) {
             revived = std::make_unique<demo::DemoService>(demo::DemoService::Options{closedPort, {}, 0});
             ASSERT_TRUE(revived->start());
         }},
        {"unknown host", [](auto& e) { e.config->setApiHost(QStringLiteral("http://quorvel-fault-host.invalid")); },
         network, false, nullptr},
        {"TLS to a plain-HTTP port",
         [](auto& e) { e.config->setApiHost(QStringLiteral("https://127.0.0.1:%1").arg(e.service.port())); }, network,
         false, nullptr},
        {"wrong base path", [](auto& e) { e.config->setApiBasePath(QStringLiteral("/v9/nowhere")); },
         "Model not found. The selected model may not be available on your plan.", true, nullptr},
        // Refused twice: the one retry with a fresh client fails too. A key
        // entered afterwards is used by the next message.
        {"key refused twice", [](auto& e) { e.config->setApiKey(QStringLiteral("bad-key")); },
         "Invalid API key. Please check your key and try again.", false,
         [](auto& e) { e.config->setApiKey(QStringLiteral("sk-test")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        c.breakIt(*env);
        makeController();
        vm->sendMessage("hello");
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(lastMessage().streamError.value_or("(none)"), c.sentence);
        EXPECT_EQ(lastMessage().isRequestError, c.isRequestError);
        EXPECT_EQ(lastMessage().content, "");
        expectNothingRunning();

        if (c.repair) {
            c.repair(*env);
            expectNextMessageWorks();
        } else {
            // Not stuck: the next message ends the same way.
            vm->sendMessage("hello again");
            ASSERT_TRUE(waitIdle());
            EXPECT_EQ(lastMessage().streamError.value_or("(none)"), c.sentence);
            expectNothingRunning();
        }
        vm.reset();
        revived.reset();
    }
}

TEST_F(FaultTest, StoppedAnswersKeepWhatArrived)
{
    // Paced, so the long answer is surely still arriving when it is stopped.
    start({0, {}, 3});
    const std::string prompt = "#long 16 tell me everything";
    const QStringList deltas = scriptedDeltas(prompt);
    ASSERT_GT(deltas.size(), 1000);

    vm->sendMessage(QString::fromStdString(prompt));
    const QString id = vm->currentChatId();
    ASSERT_TRUE(test::waitUntil([&] { return lastMessage().content.size() > 20; }, 60000));
    const QString shown = lastMessage().content;
    vm->cancelGeneration();
    EXPECT_FALSE(vm->isLoading()) << "at once, not when the stream notices";
    expectNothingRunning();
    const Message kept = chat(id)->messages.last();
    EXPECT_EQ(kept.streamError.value_or("(none)"), "(none)");
    const int k = deltasKept(kept.content, deltas);
    EXPECT_GE(kept.content.size(), shown.size());
    EXPECT_GT(k, 0) << "whole deltas from the start, nothing cut or garbled";
    EXPECT_LT(k, deltas.size()) << "the answer was stopped, not finished";
    // Nothing queued before the stop changes the answer later.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(chat(id)->messages.last().content, kept.content);
    expectNothingRunning();
    expectNextMessageWorks();

    // Deleting a conversation stops its answer first: it stays deleted.
    vm->createNewChat(std::nullopt, std::nullopt, false);
    vm->sendMessage(QString::fromStdString(prompt));
    const QString deleted = vm->currentChatId();
    ASSERT_TRUE(test::waitUntil([&] { return lastMessage().content.size() > 20; }, 60000));
    vm->deleteChat(deleted);
    EXPECT_FALSE(chat(deleted));
    EXPECT_FALSE(vm->isAnswering(deleted));
    test::waitUntil([] { return false; }, 300);
    EXPECT_FALSE(chat(deleted)) << "nothing of it comes back";
    expectNothingRunning();
    expectNextMessageWorks();
}

TEST_F(FaultTest, AnswersKeepArrivingWhenTheUserMovesOn)
{
    // Paced, so the answer is surely still arriving when the user moves on.
    start({0, {}, 2});
    const std::string prompt = "#long 8 tell me everything";
    const QString whole = scriptedDeltas(prompt).join(QString());
    // A conversation to switch to.
    vm->sendMessage("hello");
    ASSERT_TRUE(waitIdle());
    const QString other = vm->currentChatId();

    struct Case {
        const char* name;
        std::function<void(ChatViewModel&)> moveOn;
    };
    const Case cases[] = {
        {"switched to a new conversation", [](ChatViewModel& vm) { vm.createNewChat(std::nullopt, std::nullopt, false); }},
        {"switched to another conversation", [&](ChatViewModel& vm) { vm.selectChat(other); }},
        {"model changed", [](ChatViewModel& vm) { vm.changeModel(QStringLiteral("gpt-4.1-mini")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vm->createNewChat(std::nullopt, std::nullopt, false);
        const QString id = vm->currentChatId();
        vm->sendMessage(QString::fromStdString(prompt));
        ASSERT_TRUE(test::waitUntil([&] { return lastMessage().content.size() > 20; }, 60000));

        c.moveOn(*vm);
        EXPECT_TRUE(vm->isAnswering(id));
        EXPECT_EQ(vm->isLoading(), vm->currentChatId() == id) << "loading follows the conversation on screen";
        ASSERT_TRUE(test::waitUntil([&] { return !vm->isAnswering(id); }, 60000));
        const Message answer = chat(id)->messages.last();
        EXPECT_EQ(answer.streamError.value_or("(none)"), "(none)");
        EXPECT_TRUE(answer.content == whole) << "the whole answer, where it belongs";
        EXPECT_FALSE(answer.contentChunks.isEmpty());
        EXPECT_FALSE(chat(id)->hasActiveStream);
        vm->selectChat(id);
        EXPECT_TRUE(vm->messages().last().content == whole);
        expectNothingRunning();
    }
    // A changed model is for the requests that follow.
    EXPECT_EQ(vm->currentModelId(), "gpt-4.1-mini");
    expectNextMessageWorks();
    const auto sent = answerRequests("hello again");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back()["model"], "gpt-4.1-mini");
}

TEST_F(FaultTest, SeveralConversationsAnswerAtOnce)
{
    start({0, {}, 2});
    const std::string prompt = "#long 16 tell me everything";
    const QString whole = scriptedDeltas(prompt).join(QString());
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        vm->createNewChat(std::nullopt, std::nullopt, false);
        vm->sendMessage(QString::fromStdString(prompt));
        ids << vm->currentChatId();
        EXPECT_TRUE(vm->isLoading());
        ASSERT_TRUE(test::waitUntil([&] { return lastMessage().content.size() > 20; }, 60000));
    }
    EXPECT_EQ(vm->runningGenerations(), 3);
    // Stopping the one on screen leaves the others arriving.
    vm->cancelGeneration();
    EXPECT_FALSE(vm->isAnswering(ids[2]));
    EXPECT_TRUE(vm->isAnswering(ids[0]));
    ASSERT_TRUE(test::waitUntil([&] { return vm->runningGenerations() == 0; }, 60000));
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(chat(ids[i])->messages.last().content == whole) << i;
    EXPECT_LT(chat(ids[2])->messages.last().content.size(), whole.size());
    ASSERT_TRUE(test::waitUntil([&] { return vm->titleRequestsInFlight() == 0; }, 60000));
    for (const QString& id : ids)
        EXPECT_NE(chat(id)->title, Chat::kPlaceholderTitle) << "every answered conversation gets its title";
    expectNothingRunning();
}

TEST_F(FaultTest, ConnectivityLostAndBack)
{
    // Fake time: the controller's reaction to a returning path is due
    // kClientRetryDelayMs (2.0 s) later, on this clock.
    start({0, {}, 2}, Time::fake);
    NetworkMonitor* monitor = env->config->networkMonitor();
    ASSERT_TRUE(monitor);
    auto pathGoes = [&](bool up) {
        env->path->send(up);
        return test::waitUntil([&] { return monitor->isConnected() == up; });
    };

    // The path going away and coming back under a running answer does not
    // disturb it.
    vm->sendMessage("hello");
    ASSERT_TRUE(pathGoes(false));
    ASSERT_TRUE(pathGoes(true));
    env->fakeClock.advance(std::chrono::milliseconds(ChatViewModel::kClientRetryDelayMs));
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(lastMessage().streamError.value_or("(none)"), "(none)");
    EXPECT_EQ(lastMessage().content, plain.join(QString()));

    // Offline, the connection drops after five words: they stay, with the
    // sentence for a lost connection.
    ASSERT_TRUE(pathGoes(false));
    vm->sendMessage("#fail drop-after 5 hello");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(lastMessage().streamError.value_or("(none)"), "Network connection was lost.");
    EXPECT_EQ(lastMessage().content, firstDeltas(plain, 5));
    expectNothingRunning();

    // Back again, and the retry delay passed: the same controller answers.
    ASSERT_TRUE(pathGoes(true));
    env->fakeClock.advance(std::chrono::milliseconds(ChatViewModel::kClientRetryDelayMs));
    EXPECT_TRUE(vm->hasClient());
    expectNextMessageWorks();
}
