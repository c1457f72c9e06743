// The list models the interface shows: checked by Qt's model tester, and a
// streamed answer changes one row at a time, never resetting the list.
#include "listmodels/ChatListModel.h"
#include "listmodels/MessageListModel.h"
#include "listmodels/ModelListModel.h"
#include "listmodels/PendingAttachmentListModel.h"
#include "support/DemoControllerEnvironment.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using namespace quorvel;

namespace {
// Starts the demo environment and then creates a controller over it, once for each test.
struct Env : test::DemoControllerEnvironment {
    std::unique_ptr<ChatViewModel> vm;
    Env()
    {
        start();
        vm = makeController();
    }
};
}  // namespace

// The model tester in Fatal mode aborts at once on any breach of the QAbstractItemModel rules
// while the rows change.
TEST(ListModels, StreamingChangesOnlyTheLastRow)
{
    Env env;
    MessageListModel messages;
    messages.setController(env.vm.get());
    QAbstractItemModelTester tester(&messages, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&messages, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&messages, &QAbstractItemModel::rowsInserted);
    int otherRowChanges = 0;
    int lastRowChanges = 0;
    // Changes whose roles are exactly IsLastRole are set aside. Any other change counts as a
    // last-row change only if it starts and ends on the final row, using the row count at the
    // moment the signal arrives.
    QObject::connect(&messages, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to, const QList<int>& roles) {
                         if (roles == QList<int>{MessageListModel::IsLastRole})
                             return;
                         if (from.row() == messages.rowCount() - 1 && to.row() == from.row())
                             ++lastRowChanges;
                         else
                             ++otherRowChanges;
                     });

    // Sends a message for which the demo service streams a long answer, then waits until loading
    // ends.
    env.vm->sendMessage("#long 30 stream please");
    ASSERT_TRUE(test::waitUntil([&] { return !env.vm->isLoading(); }));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(inserted.count(), 2);  // the question, then the answer placeholder
    // More than one change to the final row shows that the answer arrived in several updates, not
    // all at once.
    EXPECT_GT(lastRowChanges, 1);
    EXPECT_EQ(otherRowChanges, 0);
    ASSERT_EQ(messages.rowCount(), 2);
    // The final row holds exactly the content the controller ends with.
    EXPECT_EQ(messages.data(messages.index(1), MessageListModel::ContentRole).toString(),
              env.vm->messages().last().content);

    // Switching to a new conversation is the one case here that resets the model.
    env.vm->createNewChat(std::nullopt, std::nullopt, false);  // another conversation: one reset
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(messages.rowCount(), 0);
}

TEST(ListModels, EditingAndRegeneratingRemoveRowsTheTesterAccepts)
{
    Env env;
    MessageListModel messages;
    messages.setController(env.vm.get());
    QAbstractItemModelTester tester(&messages, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Returns whether loading ended within waitUntil's time limit.
    const auto idle = [&] { return test::waitUntil([&] { return !env.vm->isLoading(); }); };
    // An ASSERT inside this lambda leaves only the lambda, not the test. The row-by-row content
    // checks are EXPECTs.
    const auto rowsMatch = [&] {
        ASSERT_EQ(messages.rowCount(), env.vm->messages().size());
        for (int i = 0; i < messages.rowCount(); ++i)
            EXPECT_EQ(messages.data(messages.index(i), MessageListModel::ContentRole).toString(),
                      env.vm->messages()[i].content)
                << i;
    };

    env.vm->sendMessage("first");
    ASSERT_TRUE(idle());
    env.vm->sendMessage("second");
    ASSERT_TRUE(idle());
    // Four rows: two questions, each followed by its answer.
    ASSERT_EQ(messages.rowCount(), 4);

    // Regenerating drops the last answer and streams a new one.
    QSignalSpy removed(&messages, &QAbstractItemModel::rowsRemoved);
    env.vm->regenerateLastResponse();
    ASSERT_TRUE(idle());
    EXPECT_GE(removed.count(), 1);
    rowsMatch();

    // Editing the first question drops everything after it.
    env.vm->editMessage(0, "first, edited");
    // After the edit only two rows are left: the edited question and its new answer.
    ASSERT_TRUE(idle());
    ASSERT_EQ(messages.rowCount(), 2);
    rowsMatch();
    EXPECT_EQ(messages.data(messages.index(0), MessageListModel::ContentRole).toString(), "first, edited");
}

TEST(ListModels, ConversationsAttachmentsAndCatalogueChangeByRow)
{
    Env env;
    ChatListModel chats;
    chats.setController(env.vm.get());
    PendingAttachmentListModel pending;
    pending.setController(env.vm.get());
    // The catalogue model is built from the configuration, not from the controller.
    ModelListModel models(*env.config);
    QAbstractItemModelTester t1(&chats, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t2(&pending, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester t3(&models, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy chatResets(&chats, &QAbstractItemModel::modelReset);

    env.vm->sendMessage("hello");
    ASSERT_TRUE(test::waitUntil([&] { return !env.vm->isLoading(); }));
    env.vm->createNewChat(std::nullopt, std::nullopt, false);
    // After a new chat is created there are two rows, and the new chat is on top as the current
    // one.
    EXPECT_EQ(chats.rowCount(), 2);
    EXPECT_TRUE(chats.data(chats.index(0), ChatListModel::IsCurrentRole).toBool());
    // Written in again, the older conversation goes to the top in one move,
    // showing the time of its newest message.
    QSignalSpy moved(&chats, &QAbstractItemModel::rowsMoved);
    // The id is read before selecting, while the older chat is still in the second row.
    const QString older = env.vm->chats()[1].id;
    env.vm->selectChat(older);
    env.vm->sendMessage("again");
    ASSERT_TRUE(test::waitUntil([&] { return !env.vm->isLoading(); }));
    // Exactly one move brings the older chat to the top, with no reset.
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(chats.data(chats.index(0), ChatListModel::IdRole).toString(), older);
    EXPECT_EQ(chats.data(chats.index(0), ChatListModel::LastActivityRole).toDateTime(),
              env.vm->messages().last().timestamp);
    // A rename shows up in the title of the row that now sits second.
    env.vm->updateChatTitle(env.vm->chats()[1].id, "Renamed");
    EXPECT_EQ(chats.data(chats.index(1), ChatListModel::TitleRole).toString(), "Renamed");
    env.vm->deleteChat(env.vm->chats()[1].id);
    EXPECT_EQ(chats.rowCount(), 1);
    // No reset happened through the moves, the rename or the delete.
    EXPECT_EQ(chatResets.count(), 0);

    // The single byte "x" is not a picture. Its row stays in the list and its processing ends in
    // the "failed" state.
    env.vm->addImageAttachment(QByteArray("x"), "a.jpg");
    EXPECT_EQ(pending.rowCount(), 1);
    test::waitUntil([&] { return !env.vm->isProcessingAttachment(); });
    EXPECT_EQ(pending.data(pending.index(0), PendingAttachmentListModel::StateRole).toString(), "failed");
    env.vm->clearPendingAttachments();
    EXPECT_EQ(pending.rowCount(), 0);

    // One row for each model id the demo service offers.
    EXPECT_EQ(models.rowCount(), int(demo::DemoService::modelIds().size()));
}
