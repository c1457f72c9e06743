// The real controller over Chat Completions: a demo service that serves that
// protocol alone, so that a request in the other one fails. Answers, reasoning,
// titles, failures, cancelling and the retry after a refused key behave as
// over the Responses API.
#include "support/DemoControllerEnvironment.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace quorvel;

namespace {

// Runs the real chat controller against a demo service that answers only Chat Completions, once
// with the protocol set to chatCompletions and once left on automatic. SetUp starts the
// environment and sets the protocol in the config before it builds the controller, so the first
// request already uses the chosen protocol. Each test sends a prompt whose leading tag decides how
// the demo service answers, waits until the controller stops loading, and then checks the last
// message or the requests the service recorded.
demo::DemoService::Options chatCompletionsOnly()
{
    demo::DemoService::Options options;
    options.protocol = demo::DemoService::Protocol::chatCompletions;
    return options;
}

class ChatCompletionsGeneration : public ::testing::TestWithParam<ServiceProtocol> {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test runs against a service that did not
        // start.
        ASSERT_TRUE(env.start());
        // Set before makeController, so the controller is built with this protocol already in the
        // config.
        env.config->setServiceProtocol(GetParam());
        vm = env.makeController();
    }

    bool waitIdle()
    {
        // Polls until loading ends or 60000 ms pass; a timeout returns false, and callers assert
        // on it.
        return test::waitUntil([&] { return !vm->isLoading(); }, 60000);
    }
    const Message& lastMessage() const { return vm->messages().last(); }

    // Counts recorded requests to the chat completions path whose body holds text but no
    // max_tokens, the same filter the first test uses to find the answer request. Each match adds
    // the bool as 1, so a refused request followed by its retry counts 2.
    int chatRequests(const std::string& text) const
    {
        int n = 0;
        for (const auto& r : env.service.requests())
            n += r.path == "/v1/chat/completions" && r.body.find(text) != std::string::npos &&
                 r.body.find("max_tokens") == std::string::npos;
        return n;
    }

    test::DemoControllerEnvironment env{chatCompletionsOnly()};
    std::unique_ptr<ChatViewModel> vm;
};

}  // namespace

TEST_P(ChatCompletionsGeneration, ReasoningAndTextLandAndTheTitleArrives)
{
    // The spy is made before sending, so the title signal is not missed; it comes after loading
    // ends.
    QSignalSpy titled(vm.get(), &ChatViewModel::titleRequestFinished);
    vm->sendMessage("#reasoning why is the sky blue");
    ASSERT_TRUE(waitIdle());
    const Message& answer = lastMessage();
    EXPECT_FALSE(answer.streamError.has_value()) << answer.streamError->toStdString();
    ASSERT_TRUE(answer.thoughts.has_value());
    EXPECT_TRUE(answer.thoughts->startsWith("**Understanding the question**"));
    EXPECT_FALSE(answer.thinkingChunks.isEmpty());
    EXPECT_TRUE(answer.content.startsWith("Hello! This is the **Quorvel demo service**"));
    EXPECT_FALSE(answer.isThinking);

    // The title is awaited on its own, because waitIdle can return before the title request has
    // finished.
    ASSERT_TRUE(test::waitUntil([&] { return titled.count() == 1; }));
    EXPECT_EQ(vm->currentChat()->titleState, Chat::TitleState::generated);
    EXPECT_EQ(vm->currentChat()->title, "Why Sky Blue");

    // The system prompt goes first, the history after it.
    const auto requests = env.service.requests();
    // The first recorded answer request; max_tokens is present only in the other request bodies
    // this filter skips.
    const auto answerRequest = std::find_if(requests.begin(), requests.end(), [](const auto& r) {
        return r.path == "/v1/chat/completions" && r.body.find("max_tokens") == std::string::npos;
    });
    ASSERT_NE(answerRequest, requests.end());
    const auto body = nlohmann::json::parse(answerRequest->body);
    // Index 0 must be the system message, and the last entry is the user's prompt exactly as
    // typed, tag included.
    EXPECT_EQ(body["messages"][0]["role"], "system");
    EXPECT_EQ(body["messages"].back(),
              (nlohmann::json{{"role", "user"}, {"content", "#reasoning why is the sky blue"}}));
}

TEST_P(ChatCompletionsGeneration, FinishReasonsAndServiceErrorsBecomeTheirSentences)
{
    struct Case {
        const char* prompt;
        const char* sentence;
    };
    // Each prompt makes the service end the answer in a different way, and the sentence is what
    // the controller puts in streamError.
    const Case cases[] = {
        {"#fail length tell me", "The answer was cut off at the model's length limit."},
        {"#fail content-filter tell me", "The answer was stopped by the service's content filter."},
        {"#fail error-event tell me", "The model stopped answering because of an internal error."},
        {"#fail 429 tell me", "Rate limit exceeded. Please wait a moment and try again."},
        {"#fail drop tell me", "Network connection was lost."},
    };
    // All cases run one after another in the same conversation; SCOPED_TRACE labels any failure
    // with its prompt.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        vm->sendMessage(c.prompt);
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(lastMessage().streamError, QString(c.sentence));
    }
    // The text that came before the finish reason stays.
    vm->sendMessage("#fail length again");
    ASSERT_TRUE(waitIdle());
    // The partial answer streamed before the length finish stays in content beside the error.
    EXPECT_TRUE(lastMessage().content.startsWith("Hello! This is the"));
}

TEST_P(ChatCompletionsGeneration, CancellingKeepsTheTextReceived)
{
    vm->sendMessage("#long 200 tell me everything");
    // More than 20 characters must stream in first, so that cancelling has text to keep.
    ASSERT_TRUE(test::waitUntil([&] { return lastMessage().content.size() > 20; }, 60000));
    vm->cancelGeneration();
    // Checked right after the call with no waiting: cancelling ends loading at once.
    EXPECT_FALSE(vm->isLoading());
    const QString kept = lastMessage().content;
    EXPECT_FALSE(kept.isEmpty());
    // A condition that never holds makes this a 300 ms wait, giving any late stream data a chance
    // to land; content must not change.
    test::waitUntil([] { return false; }, 300);
    EXPECT_EQ(lastMessage().content, kept);
    EXPECT_FALSE(lastMessage().streamError.has_value());
}

TEST_P(ChatCompletionsGeneration, RefusedKeyIsRetriedOnceWithAFreshClient)
{
    vm->sendMessage("#fail 401-once hello");
    ASSERT_TRUE(waitIdle());
    EXPECT_FALSE(lastMessage().streamError.has_value());
    EXPECT_FALSE(lastMessage().content.isEmpty());
    // The refused request and its retry both carry the prompt text, so exactly 2 matches means one
    // retry, no more.
    EXPECT_EQ(chatRequests("401-once"), 2) << "one failed request, one retried";
}

INSTANTIATE_TEST_SUITE_P(Protocols, ChatCompletionsGeneration,
                         ::testing::Values(ServiceProtocol::chatCompletions, ServiceProtocol::automatic),
                         [](const auto& info) {
                             // Gives each instance a readable name instead of a number.
                             return info.param == ServiceProtocol::chatCompletions ? "ChatCompletions" : "Automatic";
                         });
