// Streamed answers end to end: the real controller and client against the
// local demo service over loopback.
#include "support/DemoControllerEnvironment.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace quorvel;

namespace {

class GenerationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(env.start());
        makeController();
    }

    void makeController()
    {
        vm.reset();
        vm = env.makeController();
    }

    // Generous: the sanitizer build runs several times slower.
    bool waitIdle(int timeoutMs = 60000)
    {
        return test::waitUntil([&] { return !vm->isLoading(); }, timeoutMs);
    }

    const Message& lastMessage() const { return vm->messages().last(); }

    // Answer requests carrying this text (title requests are not counted).
    int answerRequests(const std::string& text) const
    {
        int n = 0;
        for (const auto& r : service.requests())
            n += r.path == "/v1/responses" && r.body.find(text) != std::string::npos &&
                 r.body.find("max_output_tokens") == std::string::npos;
        return n;
    }

    test::DemoControllerEnvironment env;
    demo::DemoService& service = env.service;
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
    ASSERT_FALSE(answer.contentChunks.isEmpty());
    for (const auto& c : answer.contentChunks)
        EXPECT_TRUE(c.isComplete);
    EXPECT_FALSE(vm->currentChat()->hasActiveStream);
    EXPECT_TRUE(background.activeNames().isEmpty());
    EXPECT_EQ(background.beginCount(), 1);

    ASSERT_TRUE(test::waitUntil([&] { return titled.count() == 1; }));
    EXPECT_EQ(vm->currentChat()->titleState, Chat::TitleState::generated);
    EXPECT_NE(vm->currentChat()->title, "Untitled");
    EXPECT_EQ(haptics.successCount(), 1);

    // A second answer does not ask for a title again.
    vm->sendMessage("and again");
    ASSERT_TRUE(waitIdle());
    QCoreApplication::processEvents();
    EXPECT_EQ(titled.count(), 1);
}

TEST_F(GenerationTest, ReasoningThenAnswer)
{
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
    EXPECT_TRUE(answer.content.contains("](#cite-1~")) << answer.content.toStdString();
    EXPECT_FALSE(answer.content.contains(QStringLiteral("\u3010")));
    EXPECT_EQ(vm->webSearchSummary(), "");
    // The request offered the tool.
    bool offered = false;
    for (const auto& r : service.requests())
        if (r.body.find("latest news") != std::string::npos && r.body.find("max_output_tokens") == std::string::npos)
            offered = r.body.find("web_search_preview") != std::string::npos;
    EXPECT_TRUE(offered);
}

TEST_F(GenerationTest, AuthenticationFailureIsRetriedOnceWithAFreshClient)
{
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
    const Case cases[] = {
        {"#fail 429 hi", "Rate limit exceeded. Please wait a moment and try again.", true},
        {"#fail 500 hi", "The server encountered an error. Please try again later.", false},
    };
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
    config->setApiKey("bad-key");
    makeController();
    vm->sendMessage("hello");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(lastMessage().streamError.value_or(""), "Invalid API key. Please check your key and try again.");
    EXPECT_FALSE(lastMessage().isRequestError);
}

TEST_F(GenerationTest, BrokenStreamsKeepTheTextReceived)
{
    for (const char* prompt : {"#fail drop hello", "#fail bad-event hello", "#fail error-body hello"}) {
        vm->createNewChat(std::nullopt, std::nullopt, false);
        vm->sendMessage(prompt);
        ASSERT_TRUE(waitIdle()) << prompt;
        EXPECT_TRUE(lastMessage().streamError.has_value()) << prompt << " " << lastMessage().content.toStdString();
        EXPECT_FALSE(vm->currentChat()->hasActiveStream);
    }
}

TEST_F(GenerationTest, UnknownEventsAreSkipped)
{
    vm->sendMessage("#fail unknown-event hello");
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(lastMessage().streamError.has_value());
    EXPECT_FALSE(lastMessage().content.isEmpty());
}

TEST_F(GenerationTest, CancellingKeepsTheReceivedTextAndStopsRefreshes)
{
    vm->sendMessage("#long 200 tell me everything");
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
}

TEST_F(GenerationTest, SwitchingConversationsMidAnswerFinalisesItWhereItBelongs)
{
    vm->sendMessage("#long 200 first");
    const QString first = vm->currentChatId();
    ASSERT_TRUE(test::waitUntil([&] { return lastMessage().content.size() > 20; }, 60000));
    vm->createNewChat(std::nullopt, std::nullopt, false);
    EXPECT_FALSE(vm->isLoading());
    EXPECT_NE(vm->currentChatId(), first);
    const auto it = std::find_if(vm->chats().cbegin(), vm->chats().cend(), [&](const Chat& c) { return c.id == first; });
    ASSERT_NE(it, vm->chats().cend());
    EXPECT_FALSE(it->hasActiveStream);
    EXPECT_FALSE(it->messages.last().content.isEmpty());
    EXPECT_TRUE(vm->currentChat()->isBlankChat());
}

TEST_F(GenerationTest, DeletingTheStreamingConversationEndsLoadingAndKeepsItsAnswer)
{
    vm->sendMessage("#long 200 first");
    const QString first = vm->currentChatId();
    ASSERT_TRUE(test::waitUntil([&] { return lastMessage().content.size() > 20; }, 60000));
    vm->deleteChat(first);
    EXPECT_FALSE(vm->isLoading());
    // The conversation whose answer was arriving comes back below the fresh one.
    ASSERT_EQ(vm->chats().size(), 2);
    EXPECT_TRUE(vm->currentChat()->isBlankChat());
    EXPECT_EQ(vm->chats()[0].id, vm->currentChatId());
    EXPECT_EQ(vm->chats()[1].id, first);
    EXPECT_FALSE(vm->chats()[1].hasActiveStream);
    EXPECT_FALSE(vm->chats()[1].messages.last().content.isEmpty());
}

TEST_F(GenerationTest, UserTitleGivenWhileTheTitleRequestRunsIsKept)
{
    QSignalSpy titled(vm.get(), &ChatViewModel::titleRequestFinished);
    const QString id = vm->currentChatId();
    vm->sendMessage("hello");
    ASSERT_TRUE(waitIdle());
    vm->updateChatTitle(id, "Mine");  // the title request was queued at the end of the answer
    ASSERT_TRUE(test::waitUntil([&] { return titled.count() == 1; }));
    EXPECT_EQ(vm->currentChat()->title, "Mine");
    EXPECT_EQ(vm->currentChat()->titleState, Chat::TitleState::manual);
}

TEST_F(GenerationTest, SendingRules)
{
    vm->sendMessage("   ");
    EXPECT_FALSE(vm->isLoading());
    EXPECT_TRUE(vm->messages().isEmpty());

    vm->sendMessage("#long 50 x");
    vm->sendMessage("ignored while loading");
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(vm->messages().size(), 2);
}

TEST_F(GenerationTest, EditingAndRegenerating)
{
    vm->sendMessage("A");
    ASSERT_TRUE(waitIdle());
    vm->sendMessage("C");
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(vm->messages().size(), 4);

    vm->regenerateMessage(1);  // an answer: ignored
    EXPECT_FALSE(vm->isLoading());
    vm->editMessage(0, "   ");
    EXPECT_EQ(vm->messages().size(), 4);

    vm->regenerateLastResponse();
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(vm->messages().size(), 4);
    EXPECT_EQ(vm->messages()[2].content, "C");

    vm->editMessage(0, "  hello  ");
    ASSERT_TRUE(waitIdle());
    ASSERT_EQ(vm->messages().size(), 2);
    EXPECT_EQ(vm->messages()[0].content, "hello");
    EXPECT_FALSE(lastMessage().content.isEmpty());
}
