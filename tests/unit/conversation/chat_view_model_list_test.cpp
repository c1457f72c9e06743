// The conversation list: create, select, delete, rename, store back, and the
// model change.
#include "config/AppConfig.h"
#include "config/SettingsManager.h"
#include "conversation/ChatViewModel.h"
#include "platform/BackgroundActivity.h"
#include "platform/Haptics.h"
#include "platform/JsonPreferenceStore.h"
#include "streaming/ThinkingSummaryService.h"
#include "support/FakeClock.h"
#include "support/FakeNetworkPathSource.h"
#include "support/Wait.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace quorvel;

namespace {

class ListTest : public ::testing::Test {
protected:
    ListTest()
    {
        // The view model's config takes ownership of the source, so the raw pointer is kept in
        // path before the move for the tests to reach it later.
        auto source = std::make_unique<test::FakeNetworkPathSource>();
        path = source.get();
        config = std::make_unique<AppConfig>(store, std::move(source));
        settings = std::make_unique<SettingsManager>(store);
        summary = std::make_unique<ThinkingSummaryService>(clock);
        // Every service in the environment points at a fixture member, so the view model built
        // next must not outlive the fixture.
        env = {config.get(), settings.get(), &clock, &haptics, &background, &store, summary.get()};
        vm = std::make_unique<ChatViewModel>(env);
    }

    // The timestamp comes from the fake clock, so a conversation's place in the activity-ordered
    // list follows clock.advance calls exactly.
    Message userMessage(const QString& text)
    {
        Message m;
        m.role = MessageRole::user;
        m.content = text;
        m.timestamp = clock.now();
        return m;
    }

    // A conversation with messages, in the list (as if it had been answered).
    Chat addConversation(const QString& text, std::optional<ModelType> model = std::nullopt)
    {
        // Either reuses the blank conversation or makes one, so current is then a blank
        // conversation carrying the requested model.
        vm->createNewChat(std::nullopt, model, false);
        Chat c = *vm->currentChat();
        c.messages.append(userMessage(text));
        if (model)
            c.modelType = *model;
        // The copy keeps the same id as the blank one it came from, so deleting that id next and
        // selecting the copy swaps the blank entry for one that has a message.
        Chat copy = c;
        // Through the public surface: select a copy that carries messages.
        vm->deleteChat(c.id);
        vm->selectChat(copy);
        // Leave no blank conversation behind, so the next create makes one.
        for (const auto& other : QList<Chat>(vm->chats()))
            if (other.isBlankChat())
                vm->deleteChat(other.id);
        // The returned copy is what the list now holds, so tests can compare ids and message
        // timestamps against it.
        return copy;
    }

    // Declared before the store because members are built in declaration order and the store's
    // file path comes from this directory; moving it below the store would hand the store a path
    // in a directory that does not exist yet.
    QTemporaryDir dir;
    JsonPreferenceStore store{dir.filePath("p.json")};
    test::FakeClock clock;
    Haptics haptics;
    BackgroundActivity background;
    test::FakeNetworkPathSource* path = nullptr;
    std::unique_ptr<AppConfig> config;
    std::unique_ptr<SettingsManager> settings;
    std::unique_ptr<ThinkingSummaryService> summary;
    ChatViewModel::Environment env;
    std::unique_ptr<ChatViewModel> vm;
};

}  // namespace

TEST_F(ListTest, ConstructionMakesOneBlankConversationWithTheConfiguredModel)
{
    // Construction alone yields exactly one conversation, already current, titled with the
    // placeholder and on the configured default model.
    ASSERT_EQ(vm->chats().size(), 1);
    EXPECT_EQ(vm->currentChat()->id, vm->chats()[0].id);
    EXPECT_EQ(vm->currentChat()->title, "Untitled");
    EXPECT_EQ(vm->currentChat()->titleState, Chat::TitleState::placeholder);
    EXPECT_EQ(vm->currentModelId(), "gpt-4.1");
    EXPECT_TRUE(vm->hasClient());
    EXPECT_FALSE(vm->isLoading());
    EXPECT_TRUE(vm->isAtBottom());
}

TEST_F(ListTest, CreateReusesTheBlankConversationButStillAsksForFocus)
{
    const QString first = vm->currentChatId();
    // Language and model arguments are ignored when the blank conversation is reused: neither the
    // language nor the index-2 model reaches it, yet the focus request still fires.
    vm->createNewChat(QStringLiteral("de"), std::optional(config->availableModels()[2]), true);
    EXPECT_EQ(vm->chats().size(), 1);
    EXPECT_EQ(vm->currentChatId(), first);
    EXPECT_FALSE(vm->currentChat()->language.has_value());
    EXPECT_EQ(vm->currentModelId(), "gpt-4.1");
    EXPECT_TRUE(vm->shouldFocusInput());
}

TEST_F(ListTest, CreateWithAModelPutsItOnTopAndMakesItCurrent)
{
    const Chat answered = addConversation("hi");
    const ModelType mini = config->availableModels()[1];
    vm->createNewChat(std::nullopt, mini, false);
    ASSERT_EQ(vm->chats().size(), 2);
    EXPECT_EQ(vm->chats()[0].id, vm->currentChatId());
    EXPECT_EQ(vm->currentChat()->modelType.id, "gpt-4.1-mini");
    EXPECT_EQ(vm->currentModelId(), "gpt-4.1-mini");
    // Choosing a model at creation also writes it to the preference store under selectedModel, so
    // it survives a restart.
    EXPECT_EQ(store.stringValue("selectedModel"), QStringLiteral("gpt-4.1-mini"));
    EXPECT_EQ(vm->chats()[1].id, answered.id);
}

TEST_F(ListTest, SelectBringsTheConversationsModelBack)
{
    const Chat a = addConversation("a", config->availableModels()[2]);
    vm->createNewChat(std::nullopt, config->availableModels()[0], false);
    EXPECT_EQ(vm->currentModelId(), "gpt-4.1");
    vm->selectChat(a.id);
    EXPECT_EQ(vm->currentChatId(), a.id);
    EXPECT_EQ(vm->currentModelId(), "o4-mini");
}

TEST_F(ListTest, DeleteRules)
{
    const Chat a = addConversation("a");
    const Chat b = addConversation("b");
    vm->selectChat(b.id);
    const QString model = vm->currentModelId();

    // Deleting a conversation that is not current leaves the selection alone.
    vm->deleteChat(a.id);  // not current: current stays
    EXPECT_EQ(vm->currentChatId(), b.id);

    vm->createNewChat(std::nullopt, std::nullopt, false);
    const QString blank = vm->currentChatId();
    vm->selectChat(b.id);
    // With b current and the blank one from the create still present, deleting b selects
    // chats()[0] without changing the model taken before.
    vm->deleteChat(b.id);  // current: the first remaining one, model unchanged
    EXPECT_EQ(vm->currentChatId(), vm->chats()[0].id);
    EXPECT_EQ(vm->currentModelId(), model);

    // Iterates over a copy because each delete changes chats() underneath the loop.
    for (const auto& c : QList<Chat>(vm->chats()))
        vm->deleteChat(c.id);  // the last one: a fresh conversation with focus
    ASSERT_EQ(vm->chats().size(), 1);
    // Emptying the list makes a new blank conversation with a new id, not the earlier blank one.
    EXPECT_NE(vm->currentChatId(), blank);
    EXPECT_TRUE(vm->currentChat()->isBlankChat());
    EXPECT_TRUE(vm->shouldFocusInput());
}

TEST_F(ListTest, Rename)
{
    const QString id = vm->currentChatId();
    // Surrounding spaces are trimmed and the title becomes manual; an all-space title falls back
    // to the placeholder state, and an unknown id changes nothing at all.
    vm->updateChatTitle(id, "  Trip  ");
    EXPECT_EQ(vm->currentChat()->title, "Trip");
    EXPECT_EQ(vm->currentChat()->titleState, Chat::TitleState::manual);
    vm->updateChatTitle(id, "   ");
    EXPECT_EQ(vm->chats()[0].title, "Untitled");
    EXPECT_EQ(vm->chats()[0].titleState, Chat::TitleState::placeholder);
    const auto before = vm->chats();
    vm->updateChatTitle("no-such-id", "X");
    EXPECT_EQ(vm->chats(), before);
}

TEST_F(ListTest, ChangeModelToTheCurrentOneDoesNothing)
{
    const Chat before = *vm->currentChat();
    // Only the id decides whether the model changed: the same id under another name leaves the
    // conversation equal to before.
    vm->changeModel(ModelType{"gpt-4.1", "other name", "", "", false}, true);
    EXPECT_EQ(*vm->currentChat(), before);
    vm->changeModel(config->availableModels()[1], true);
    EXPECT_EQ(vm->currentChat()->modelType.id, "gpt-4.1-mini");
    EXPECT_EQ(config->currentModelId(), "gpt-4.1-mini");
}

TEST_F(ListTest, TheListIsInOrderOfLastActivity)
{
    auto ids = [&] {
        QStringList out;
        for (const Chat& c : vm->chats())
            out << c.id;
        return out;
    };
    auto write = [&](const QString& id, const QString& text) {
        vm->selectChat(id);
        vm->sendMessage(text);
        // Cancelling straight after the send keeps the user message in the conversation, which is
        // enough to move it in the list.
        vm->cancelGeneration();  // before it asks anyone: the message stays
    };
    const Chat a = addConversation("a");
    clock.advance(std::chrono::minutes(1));
    const Chat b = addConversation("b");
    clock.advance(std::chrono::minutes(1));
    const Chat c = addConversation("c");
    EXPECT_EQ(ids(), (QStringList{c.id, b.id, a.id}));

    // The oldest written in again comes first; its time is that message's.
    clock.advance(std::chrono::minutes(1));
    write(a.id, "a again");
    // At minutes 0, 1 and 2 the order is c, b, a; writing in a at minute 3 gives it the newest
    // time, so a rises above c and b.
    EXPECT_EQ(ids(), (QStringList{a.id, c.id, b.id}));
    EXPECT_EQ(vm->chats()[0].lastActivity(), clock.now());
    // A new title or a visit moves nothing.
    vm->updateChatTitle(b.id, "Bee");
    vm->selectChat(c.id);
    EXPECT_EQ(ids(), (QStringList{a.id, c.id, b.id}));

    // A new conversation starts at the top; reused later, it goes back there.
    clock.advance(std::chrono::minutes(1));
    vm->createNewChat(std::nullopt, std::nullopt, false);
    const QString blank = vm->currentChatId();
    EXPECT_EQ(ids(), (QStringList{blank, a.id, c.id, b.id}));
    clock.advance(std::chrono::minutes(1));
    // Writing in b at minute 5 lifts it above the blank one created at minute 4.
    write(b.id, "b again");
    EXPECT_EQ(ids(), (QStringList{b.id, blank, a.id, c.id}));
    clock.advance(std::chrono::minutes(1));
    vm->createNewChat(std::nullopt, std::nullopt, false);
    // With a blank conversation already in the list, creating reuses it, and the reuse at minute 6
    // moves it back to the top.
    EXPECT_EQ(vm->currentChatId(), blank);
    EXPECT_EQ(ids(), (QStringList{blank, b.id, a.id, c.id}));

    // One brought back from elsewhere takes the place its messages give it.
    Chat returning = c;
    returning.id = QStringLiteral("returning");
    // c's message is at minute 2, so the returning one is at 2:30, newer than c but older than a's
    // message at minute 3, which places it between a and c.
    returning.messages.first().timestamp = c.messages.first().timestamp.addSecs(30);  // after c, before a again
    vm->selectChat(returning);
    EXPECT_EQ(ids(), (QStringList{blank, b.id, a.id, returning.id, c.id}));
}
