// Streamed answers end to end: the real controller and client against the
// local demo service over loopback.
#include "demo/DemoScenarios.h"
#include "models/ChatVersions.h"
#include "support/DemoControllerEnvironment.h"
#include "support/Fixtures.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

using namespace quorvel;

namespace {

// Each test runs the real controller against the local demo service; the text after a "#" word in
// a prompt selects the demo's behaviour for that answer.
class GenerationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A service that fails to start ends the test here, before any controller is made.
        ASSERT_TRUE(env.start());
        makeController();
    }

    void makeController()
    {
        // Releases the old controller before the environment makes a new one, so clients made
        // after a configuration change use the new settings and only one controller exists at a
        // time.
        vm.reset();
        vm = env.makeController();
    }

    // Generous: the sanitizer build runs several times slower.
    bool waitIdle(int timeoutMs = 60000)
    {
        // Returns false on timeout so callers can ASSERT; isLoading covers only the chat in view.
        return test::waitUntil([&] { return !vm->isLoading(); }, timeoutMs);
    }

    const Message& lastMessage() const { return vm->messages().last(); }

    // Answer requests carrying this text (title requests are not counted).
    int answerRequests(const std::string& text) const
    {
        // The bool expression adds 1 per match. Title requests are told apart because they carry
        // max_output_tokens and answer requests do not.
        int n = 0;
        for (const auto& r : service.requests())
            n += r.path == "/v1/responses" && r.body.find(text) != std::string::npos &&
                 r.body.find("max_output_tokens") == std::string::npos;
        return n;
    }

    test::DemoControllerEnvironment env;
    demo::DemoService& service = env.service;
    // A reference to the environment's pointer, so the test always reaches the environment's
    // current configuration object.
    std::unique_ptr<AppConfig>& config = env.config;
    Haptics& haptics = env.haptics;
    BackgroundActivity& background = env.background;
    std::unique_ptr<ChatViewModel> vm;
};

}  // namespace

TEST_F(GenerationTest, PlainAnswerIsFinalisedAndTitled)
{
    QSignalSpy titled(vm.get(), &ChatViewModel::titleRequestFinished);
    vm->sendMessage("hello there");
    EXPECT_TRUE(vm->isLoading());
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(vm->messages().size(), 2);
    EXPECT_EQ(vm->messages()[0].content, "hello there");
    const Message& answer = lastMessage();
    EXPECT_EQ(answer.role, MessageRole::assistant);
    EXPECT_FALSE(answer.content.isEmpty());
    EXPECT_FALSE(answer.streamError.has_value());
    EXPECT_FALSE(answer.isThinking);
    // An empty endReason means the model finished the answer; a cancelled answer shows stopped
    // instead.
    EXPECT_FALSE(answer.endReason) << "finished by the model";
    ASSERT_FALSE(answer.contentChunks.isEmpty());
    // Finished, the blocks read their texts from the answer's content
    // rather than keeping copies.
    for (const auto& c : answer.contentChunks) {
        EXPECT_TRUE(c.isComplete);
        EXPECT_TRUE(c.isSharingText()) << c.content().toStdString();
        EXPECT_TRUE(answer.content.contains(c.content()));
    }
    EXPECT_FALSE(vm->currentChat()->hasActiveStream);
    // The answer took exactly one background activity and released it once the stream ended.
    EXPECT_TRUE(background.activeNames().isEmpty());
    EXPECT_EQ(background.beginCount(), 1);

    ASSERT_TRUE(test::waitUntil([&] { return titled.count() == 1; }));
    EXPECT_EQ(vm->currentChat()->titleState, Chat::TitleState::generated);
    EXPECT_NE(vm->currentChat()->title, "Untitled");
    // One success haptic is played for the finished answer.
    EXPECT_EQ(haptics.successCount(), 1);

    // A second answer does not ask for a title again.
    vm->sendMessage("and again");
    ASSERT_TRUE(waitIdle());
    // Runs any queued work so that a second title request, if one were sent, would already be
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(titled.count(), 1);
}

TEST_F(GenerationTest, ReasoningThenAnswer)
{
    // The "#reasoning" prompt makes the demo send reasoning before the answer; once finished, the
    // shared thinking summary is cleared.
    vm->sendMessage("#reasoning why is the sky blue");
    ASSERT_TRUE(waitIdle());
    const Message& answer = lastMessage();
    ASSERT_TRUE(answer.thoughts.has_value());
    EXPECT_FALSE(answer.thoughts->isEmpty());
    EXPECT_FALSE(answer.thinkingChunks.isEmpty());
    EXPECT_FALSE(answer.content.isEmpty());
    EXPECT_TRUE(answer.generationTimeSeconds.has_value());
    EXPECT_FALSE(answer.isThinking);
    EXPECT_EQ(vm->thinkingSummary(), "");
}

TEST_F(GenerationTest, WebSearchRecordsSourcesAndTurnsMarkersIntoLinks)
{
    vm->setIsWebSearchEnabled(true);
    vm->sendMessage("#search latest news");
    ASSERT_TRUE(waitIdle());
    const Message& answer = lastMessage();
    ASSERT_TRUE(answer.webSearchState.has_value());
    EXPECT_EQ(answer.webSearchState->status, WebSearchStatus::completed);
    EXPECT_FALSE(answer.webSearchState->sources.isEmpty());
    // Citation markers in the bracket form of the U+3010 character are rewritten as markdown links
    // to "#cite-N~" anchors, and no marker is left in the text.
    EXPECT_TRUE(answer.content.contains("](#cite-1~")) << answer.content.toStdString();
    EXPECT_FALSE(answer.content.contains(QStringLiteral("\u3010")));
    EXPECT_EQ(vm->webSearchSummary(), "");
    // The blocks carry the same links and read them from the content.
    ASSERT_FALSE(answer.contentChunks.isEmpty());
    for (const auto& c : answer.contentChunks) {
        EXPECT_FALSE(c.content().contains(QStringLiteral("\u3010")));
        EXPECT_TRUE(c.isSharingText()) << c.content().toStdString();
    }
    // The request offered the tool.
    bool offered = false;
    // Only answer requests that carry the prompt are examined; offered is overwritten on each
    // match, so the last such request decides.
    for (const auto& r : service.requests())
        if (r.body.find("latest news") != std::string::npos && r.body.find("max_output_tokens") == std::string::npos)
            offered = r.body.find("web_search_preview") != std::string::npos;
    EXPECT_TRUE(offered);
}

TEST_F(GenerationTest, AuthenticationFailureIsRetriedOnceWithAFreshClient)
{
    // The demo rejects the first request with 401; the controller builds a fresh client and
    // retries once, and the answer arrives with no error.
    vm->sendMessage("#fail 401-once hello");
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(lastMessage().streamError.has_value());
    EXPECT_FALSE(lastMessage().content.isEmpty());
    EXPECT_EQ(vm->messages().size(), 2);
    EXPECT_EQ(answerRequests("401-once"), 2) << "one failed request, one retried";
}

TEST_F(GenerationTest, FailuresBecomeSentencesAndKeepLoadingFalse)
{
    struct Case {
        const char* prompt;
        const char* sentence;
        bool isRequestError;
    };
    // A 429 is marked as a request error, while a 500 is not, though both end with a sentence.
    const Case cases[] = {
        {"#fail 429 hi", "Rate limit exceeded. Please wait a moment and try again.", true},
        {"#fail 500 hi", "The server encountered an error. Please try again later.", false},
    };
    // Both cases go into the same conversation; each must leave the stream flag off, and no
    // background activity may stay open.
    for (const auto& c : cases) {
        vm->sendMessage(c.prompt);
        ASSERT_TRUE(waitIdle()) << c.prompt;
        EXPECT_EQ(lastMessage().streamError.value_or(""), c.sentence) << c.prompt;
        EXPECT_EQ(lastMessage().isRequestError, c.isRequestError) << c.prompt;
        EXPECT_FALSE(vm->currentChat()->hasActiveStream);
    }
    EXPECT_TRUE(background.activeNames().isEmpty());
}

TEST_F(GenerationTest, WrongKeyTwiceShowsTheKeySentence)
{
    // The key is set before makeController; the retry with a fresh client fails again, so the key
    // sentence is shown.
    config->setApiKey("bad-key");
    makeController();
    vm->sendMessage("hello");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(lastMessage().streamError.value_or(""), "Invalid API key. Please check your key and try again.");
    EXPECT_FALSE(lastMessage().isRequestError);
}

TEST_F(GenerationTest, AKeySetAfterTheControllerIsMadeIsTheOneSent)
{
    // As at start-up: the controller exists before the stored key is loaded.
    config->setApiKey("sk-loaded-later");
    vm->sendMessage("hello with the stored key");
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(lastMessage().streamError.has_value());
    std::vector<std::string> keys;
    // Collects the Authorization header of every answer request, so a request sent with an older
    // key would show up as a mismatch.
    for (const auto& r : service.requests())
        if (r.path == "/v1/responses")
            for (const auto& [name, value] : r.headers)
                if (name == "Authorization")
                    keys.push_back(value);
    ASSERT_FALSE(keys.empty());
    for (const auto& key : keys)
        EXPECT_EQ(key, "Bearer sk-loaded-later");
}

TEST_F(GenerationTest, BrokenStreamsKeepTheTextReceived)
{
    // A short time-out for the stalled answer; clients made from now on take it.
    config->setRequestTimeoutSeconds(1.5);
    makeController();
    // The whole answer the faults below cut short.
    vm->sendMessage("hello");
    ASSERT_TRUE(waitIdle());
    const QString whole = lastMessage().content;
    // The demo splits a text into deltas; more than six makes the first three a proper prefix of
    // the whole answer.
    const std::vector<std::string> deltas = demo::DemoScenarios::deltas(whole.toStdString());
    ASSERT_GT(deltas.size(), 6u);
    QString firstThree;
    for (std::size_t i = 0; i < 3; ++i)
        firstThree += QString::fromStdString(deltas[i]);

    struct Case {
        const char* prompt;
        const char* sentence;
        std::optional<QString> kept;  // absent: a part of the answer, neither none nor all of it
    };
    // drop and stall cut the answer after some text arrived; the three event faults keep exactly
    // the first three deltas; the error body keeps an empty string.
    const Case cases[] = {
        {"#fail drop hello", "Network connection was lost.", std::nullopt},
        {"#fail stall hello", "Request timed out. Please try again.", std::nullopt},
        {"#fail bad-event hello", "An error occurred. Please try again.", firstThree},
        {"#fail error-event hello", "The model stopped answering because of an internal error.", firstThree},
        {"#fail response-failed hello", "The response could not be completed.", firstThree},
        {"#fail error-body hello", "You exceeded your current quota, please check your plan and billing details.",
         QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt);
        // A new chat per case makes the last message that case's own answer and keeps earlier
        // failures out of its request.
        vm->createNewChat(std::nullopt, std::nullopt, false);
        vm->sendMessage(c.prompt);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(lastMessage().streamError.value_or("(none)"), c.sentence);
        const QString& content = lastMessage().content;
        if (c.kept) {
            // An empty QString in kept means the answer must stay empty, which differs from an
            // absent kept.
            EXPECT_EQ(content, *c.kept);
        } else {
            EXPECT_FALSE(content.isEmpty());
            EXPECT_LT(content.size(), whole.size());
            EXPECT_TRUE(whole.startsWith(content));
        }
        EXPECT_FALSE(vm->currentChat()->hasActiveStream);
        EXPECT_EQ(vm->thinkingSummary(), "");
        EXPECT_EQ(vm->webSearchSummary(), "");
    }
    // The next message works.
    vm->sendMessage("hello again");
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(lastMessage().streamError.has_value());
}

TEST_F(GenerationTest, UnknownEventsAreSkipped)
{
    // An event type the client does not know is skipped without ending the stream, and the answer
    // completes.
    vm->sendMessage("#fail unknown-event hello");
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(lastMessage().streamError.has_value());
    EXPECT_FALSE(lastMessage().content.isEmpty());
}

TEST_F(GenerationTest, CancellingKeepsTheReceivedTextAndStopsRefreshes)
{
    vm->sendMessage("#long 200 tell me everything");
    // Waits for some text, so the cancel lands mid-stream; the large "#long" answer is still
    // arriving then.
    ASSERT_TRUE(test::waitUntil([&] { return lastMessage().content.size() > 20; }, 60000));
    vm->cancelGeneration();
    EXPECT_FALSE(vm->isLoading());
    EXPECT_EQ(vm->thinkingSummary(), "");
    EXPECT_EQ(vm->webSearchSummary(), "");
    const QString kept = lastMessage().content;
    EXPECT_FALSE(kept.isEmpty());
    EXPECT_FALSE(vm->currentChat()->hasActiveStream);
    // Nothing queued before the cancel overwrites the message afterwards.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(lastMessage().content, kept);
    EXPECT_FALSE(lastMessage().streamError.has_value());
    EXPECT_EQ(lastMessage().endReason, MessageEndReason::stopped);

    // Its answer written again, to the end, no longer says it was stopped.
    vm->regenerateLastResponse();
    ASSERT_TRUE(test::waitUntil([&] { return lastMessage().content.size() > 20; }, 60000));
    EXPECT_FALSE(lastMessage().endReason) << "still arriving";
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(lastMessage().endReason);
    EXPECT_FALSE(lastMessage().content.isEmpty());
}

TEST_F(GenerationTest, SwitchingConversationsMidAnswerLeavesItArriving)
{
    // Long enough to be still arriving however fast the machine takes it in.
    vm->sendMessage("#long 1500 first");
    const QString first = vm->currentChatId();
    ASSERT_TRUE(test::waitUntil([&] { return lastMessage().content.size() > 20; }, 60000));
    // Its end had run out of sight; the next conversation starts in view.
    vm->setAnswerEndInView(false);
    vm->createNewChat(std::nullopt, std::nullopt, false);
    EXPECT_TRUE(vm->answerEndInView());
    EXPECT_FALSE(vm->isLoading()) << "the new conversation has no answer arriving";
    // isAnswering tracks a given conversation, while isLoading follows only the one in view, so
    // the first stream keeps going in the background.
    EXPECT_TRUE(vm->isAnswering(first));
    EXPECT_NE(vm->currentChatId(), first);
    EXPECT_TRUE(vm->currentChat()->isBlankChat());
    // The new conversation can be written to while the other answer arrives.
    vm->sendMessage("hello");
    EXPECT_TRUE(vm->isLoading());
    // runningGenerations counts streams across all conversations, so zero means both answers
    // ended.
    ASSERT_TRUE(test::waitUntil([&] { return vm->runningGenerations() == 0; }, 60000));
    const auto it =
        std::find_if(vm->chats().cbegin(), vm->chats().cend(), [&](const Chat& c) { return c.id == first; });
    ASSERT_NE(it, vm->chats().cend());
    EXPECT_FALSE(it->hasActiveStream);
    // The 1500 in the prompt sets the answer's size; the first conversation received all of it,
    // more than 100000 characters.
    EXPECT_GT(it->messages.last().content.size(), 100000);
    EXPECT_FALSE(it->messages.last().streamError.has_value());
    EXPECT_FALSE(lastMessage().content.isEmpty());
}

TEST_F(GenerationTest, DeletingTheStreamingConversationStopsItsAnswerFirst)
{
    vm->sendMessage("#long 200 first");
    const QString first = vm->currentChatId();
    ASSERT_TRUE(test::waitUntil([&] { return lastMessage().content.size() > 20; }, 60000));
    // Deleting the conversation cancels its stream first; a blank conversation replaces it,
    // becomes current and is the only one left.
    vm->deleteChat(first);
    EXPECT_FALSE(vm->isLoading());
    EXPECT_EQ(vm->runningGenerations(), 0);
    ASSERT_EQ(vm->chats().size(), 1);
    EXPECT_TRUE(vm->currentChat()->isBlankChat());
    EXPECT_EQ(vm->chats()[0].id, vm->currentChatId());
}

TEST_F(GenerationTest, UserTitleGivenWhileTheTitleRequestRunsIsKept)
{
    QSignalSpy titled(vm.get(), &ChatViewModel::titleRequestFinished);
    const QString id = vm->currentChatId();
    vm->sendMessage("hello");
    ASSERT_TRUE(waitIdle());
    // The title request is already queued when the user renames the chat; its result must not
    // replace a manual title.
    vm->updateChatTitle(id, "Mine");  // the title request was queued at the end of the answer
    ASSERT_TRUE(test::waitUntil([&] { return titled.count() == 1; }));
    EXPECT_EQ(vm->currentChat()->title, "Mine");
    EXPECT_EQ(vm->currentChat()->titleState, Chat::TitleState::manual);
}

TEST_F(GenerationTest, SystemPromptNamesTheModelTheRequestGoesTo)
{
    env.settings->setIsUsingCustomPrompt(true);
    // {MODEL_NAME} is filled in at send time with the model the request goes to.
    env.settings->setCustomSystemPrompt("You are {MODEL_NAME}.");
    vm->sendMessage("hello");
    ASSERT_TRUE(waitIdle());
    vm->changeModel(ModelType::fromServiceId("o4-mini"), true);
    EXPECT_EQ(vm->currentModelId(), "o4-mini");
    // A model list arriving later moves the configuration's model; the
    // conversation, which has messages, keeps its own.
    config->applyFetchedModels(AppConfig::parseModelList(R"({"data":[{"id":"gpt-4.1-mini"}]})"));
    ASSERT_EQ(config->currentModelId(), "gpt-4.1-mini");
    EXPECT_EQ(vm->currentModelId(), "o4-mini");

    // Clearing the service log makes the search below see only the second send.
    service.clearRequests();
    vm->sendMessage("who are you");
    ASSERT_TRUE(waitIdle());
    const auto requests = service.requests();
    const auto answer = std::find_if(requests.begin(), requests.end(), [](const auto& r) {
        return r.path == "/v1/responses" && r.body.find("who are you") != std::string::npos;
    });
    ASSERT_NE(answer, requests.end());
    const auto body = nlohmann::json::parse(answer->body);
    EXPECT_EQ(body["model"], "o4-mini");
    // rfind with start 0 checks that instructions begin with the filled-in prompt, which allows
    // text to follow it.
    EXPECT_EQ(body["instructions"].get<std::string>().rfind("You are o4-mini.", 0), 0u) << body["instructions"];
}

TEST_F(GenerationTest, SendingRules)
{
    // A message of only spaces sends nothing and adds no message.
    vm->sendMessage("   ");
    EXPECT_FALSE(vm->isLoading());
    EXPECT_TRUE(vm->messages().isEmpty());

    vm->sendMessage("#long 50 x");
    // A send made while an answer is loading is dropped, so only the first question and its answer
    // remain.
    vm->sendMessage("ignored while loading");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(vm->messages().size(), 2);
}

TEST_F(GenerationTest, EditingAndRegeneratingKeepEveryVersion)
{
    // Writes the shown path as user texts with "·" for each answer, so branch changes can be
    // compared as one string.
    const auto path = [&] {
        QStringList texts;
        for (const Message& m : vm->messages())
            texts.append(m.role == MessageRole::user ? m.content : QStringLiteral("·"));
        return texts.join(' ');
    };
    vm->sendMessage("alpha");
    ASSERT_TRUE(waitIdle());
    vm->sendMessage("gamma");
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(path(), "alpha · gamma ·");
    EXPECT_EQ(lastMessage().model, vm->currentModelId()) << "an answer names the model that wrote it";
    const QString firstAnswer = lastMessage().content;

    // Index 1 is an answer, and only questions can be regenerated this way.
    vm->regenerateMessage(1);  // an answer: ignored
    EXPECT_FALSE(vm->isLoading());
    vm->editMessage(0, "   ");  // nothing left to send: ignored
    EXPECT_EQ(vm->messages().size(), 4);

    vm->regenerateLastResponse();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(path(), "alpha · gamma ·");
    EXPECT_EQ(vm->currentChat()->otherVersions.size(), 1);
    // The regenerated answer at index 3 is shown as version 2 of 2.
    EXPECT_EQ(ChatVersions(*vm->currentChat()).positionAt(3), (ChatVersions::Position{2, 2}));

    // The edit is trimmed and starts a new branch from the first question, dropping what followed
    // it from view.
    vm->editMessage(0, "  hello  ");
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(path(), "hello ·");
    EXPECT_EQ(vm->currentChat()->otherVersions.size(), 5);

    // Back to the first question: below it, what was shown there last.
    vm->showVersion(0, -1);
    ASSERT_EQ(path(), "alpha · gamma ·");
    EXPECT_EQ(ChatVersions(*vm->currentChat()).positionAt(3), (ChatVersions::Position{2, 2}));
    vm->showVersion(3, -1);
    EXPECT_EQ(lastMessage().content, firstAnswer);
    // Stepping back from the first version leaves the message unchanged.
    vm->showVersion(3, -1);  // there is none before the first
    EXPECT_EQ(lastMessage().content, firstAnswer);

    // The next request carries the path shown, not the edited one.
    service.clearRequests();
    // The answer request carries the shown history, so "gamma" appears once and the edited "hello"
    // branch does not appear.
    vm->sendMessage("delta");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(answerRequests("delta"), 1);
    EXPECT_EQ(answerRequests("gamma"), 1);
    EXPECT_EQ(answerRequests("hello"), 0);

    // Deleting the first question's version takes its seven messages (one of
    // them an answer not shown) and shows the other.
    EXPECT_EQ(vm->versionDeletionCount(0), 7);
    vm->deleteVersion(0);
    EXPECT_EQ(path(), "hello ·");
    EXPECT_EQ(vm->versionDeletionCount(0), 0);
    EXPECT_TRUE(vm->currentChat()->otherVersions.isEmpty());
}

TEST_F(GenerationTest, AnAnswerKeepsArrivingIntoItsVersionWhenTheUserSwitchesAway)
{
    vm->sendMessage("alpha");
    ASSERT_TRUE(waitIdle());
    // The edit starts a long answer in a new version of the first question.
    vm->editMessage(0, "#long 200 beta");
    ASSERT_TRUE(test::waitUntil([&] { return lastMessage().content.size() > 20; }, 60000));
    const QString arriving = lastMessage().id;
    ASSERT_TRUE(vm->isAnswering(vm->currentChatId())) << "200 KB take more than one refresh";
    EXPECT_EQ(vm->answeringMessageId(), arriving);
    // While the answer is arriving, the versions of the answering message cannot be switched; the
    // question above it can.
    EXPECT_FALSE(vm->canSwitchVersion(1)) << "its own versions wait";
    ASSERT_TRUE(vm->canSwitchVersion(0));
    vm->showVersion(0, -1);
    EXPECT_EQ(vm->messages()[0].content, "alpha");
    ASSERT_TRUE(test::waitUntil([&] { return vm->runningGenerations() == 0; }, 60000));
    EXPECT_EQ(vm->messages()[0].content, "alpha");
    EXPECT_FALSE(vm->currentChat()->hasActiveStream);

    // Returning to the second version shows the answer that kept arriving while hidden, under its
    // original id, complete.
    vm->showVersion(0, 1);
    ASSERT_EQ(vm->messages().size(), 2);
    EXPECT_EQ(lastMessage().id, arriving);
    EXPECT_GT(lastMessage().content.size(), 100000);
    EXPECT_FALSE(lastMessage().streamError);
}

namespace {

// Answers that arrive in one network read: every event and the end of the
// stream reach the controller in one go, before any update an event queued
// has run.
class OneReadTest : public ::testing::Test {
protected:
    // A non-empty body is written to a file and the demo service is built to replay it; an empty
    // body uses the default demo answers.
    void start(const QByteArray& replayBody = {})
    {
        if (!replayBody.isEmpty()) {
            QFile file(dir.filePath("answer.sse"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(replayBody);
            file.close();
            env = std::make_unique<test::DemoControllerEnvironment>(
                demo::DemoService::Options{0, file.fileName().toStdString(), 0});
        } else {
            env = std::make_unique<test::DemoControllerEnvironment>();
        }
        ASSERT_TRUE(env->start());
        vm = env->makeController();
    }

    // Sends text and holds the main thread until the whole answer has
    // reached the client, then lets the controller take it all at once.
    void sendInOneRead(const QString& text)
    {
        vm->sendMessage(text);
        // Lets the generation start and send its request before the main thread sleeps.
        QCoreApplication::processEvents();  // the generation starts and sends its request
        // Blocking the main thread lets the whole reply gather in the socket, so the controller
        // reads it in one go.
        QThread::msleep(500);
        ASSERT_TRUE(test::waitUntil([&] { return !vm->isLoading(); }, 60000));
        // Anything still queued would run now.
        test::waitUntil([] { return false; }, 100);
    }

    // Builds one SSE block with the type and a sequence number added to the given members; the
    // static counter is shared by all tests, so numbers only grow.
    static QByteArray event(const std::string& type, nlohmann::json members)
    {
        members["type"] = type;
        members["sequence_number"] = ++sequence;
        return QByteArray::fromStdString("event: " + type + "\ndata: " + members.dump() + "\n\n");
    }

    // The block of a recorded answer that carries the event type, such as
    // its response.created with a whole response object.
    static QByteArray recordedEvent(const QByteArray& type)
    {
        const QByteArray recording = test::readOwnFixture("responses/demo-text.sse");
        const qsizetype at = recording.indexOf("event: " + type + "\n");
        // Cuts from the "event:" line through the blank line that ends the block (+2 keeps both
        // newlines); a type that is absent gives an empty array.
        return at < 0 ? QByteArray() : recording.mid(at, recording.indexOf("\n\n", at) + 2 - at);
    }

    const Message& lastMessage() const { return vm->messages().last(); }

    QTemporaryDir dir;
    std::unique_ptr<test::DemoControllerEnvironment> env;
    std::unique_ptr<ChatViewModel> vm;
    static inline int sequence = 0;
};

}  // namespace

TEST_F(OneReadTest, SearchCutOffByAnErrorLeavesNoSearchRunning)
{
    // The search starts and an error event follows in the same read, with no completion event for
    // the search.
    start(recordedEvent("response.created") +
          event("response.web_search_call.in_progress", {{"output_index", 0}, {"item_id", "ws_1"}}) +
          event("error", {{"code", "server_error"}, {"message", "The search failed."}, {"param", nullptr}}));
    sendInOneRead("look it up");
    EXPECT_EQ(lastMessage().streamError.value_or(""), "The search failed.");
    EXPECT_EQ(vm->webSearchSummary(), "");
    ASSERT_TRUE(lastMessage().webSearchState);
    // The search state is marked failed instead of being left in progress, and its summary row is
    // cleared.
    EXPECT_EQ(lastMessage().webSearchState->status, WebSearchStatus::failed);
}

TEST_F(OneReadTest, WholeSearchAnswerEndsCompletedWithItsSources)
{
    start();
    vm->setIsWebSearchEnabled(true);
    sendInOneRead("#search berlin");
    EXPECT_FALSE(lastMessage().streamError);
    EXPECT_EQ(vm->webSearchSummary(), "");
    ASSERT_TRUE(lastMessage().webSearchState);
    EXPECT_EQ(lastMessage().webSearchState->status, WebSearchStatus::completed);
    // The demo's search answer gives two sources, which are recorded even when the whole stream
    // arrives in one read.
    EXPECT_EQ(lastMessage().webSearchState->sources.size(), 2);
}

TEST_F(OneReadTest, ReasoningOnlyAnswerLeavesNoSummaryBehind)
{
    const std::string thoughts =
        "The user asks something that needs careful thought, so I will weigh the options one by one before I "
        "settle on the reply that serves them best.";
    // Only reasoning arrives before completion; the test expects that text to become the message
    // content and the summary to be cleared.
    start(recordedEvent("response.created") +
          event("response.reasoning_summary_text.delta",
                {{"item_id", "rs_1"}, {"output_index", 0}, {"summary_index", 0}, {"delta", thoughts}}) +
          recordedEvent("response.completed"));
    sendInOneRead("think");
    EXPECT_FALSE(lastMessage().streamError);
    EXPECT_EQ(lastMessage().content, QString::fromStdString(thoughts));
    EXPECT_EQ(vm->thinkingSummary(), "");

    // The next answer's waiting row starts without the old reasoning.
    vm->sendMessage("again");
    EXPECT_EQ(vm->thinkingSummary(), "");
}

TEST_F(OneReadTest, FirstAnswerStillGetsItsTitle)
{
    start();
    QSignalSpy titled(vm.get(), &ChatViewModel::titleRequestFinished);
    sendInOneRead("hello");
    // The title request may still be running or may have finished after the one-read answer, but
    // exactly one was made.
    EXPECT_EQ(vm->titleRequestsInFlight() + titled.count(), 1);
    ASSERT_TRUE(test::waitUntil([&] { return titled.count() == 1; }));
    EXPECT_EQ(vm->currentChat()->titleState, Chat::TitleState::generated);
    EXPECT_EQ(vm->titleRequestsInFlight(), 0);
}
