// A conversation with versions at rest: the answer an interrupted run was
// writing is the one marked, wherever it is, and one left empty goes
// without hiding the versions beside it.
#include "history/HistoryRecord.h"
#include "models/ChatVersions.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1765000000000LL, Qt::UTC);

Message message(const QString& id, int second, const QString& content)
{
    Message m;
    m.id = id;
    m.role = id.startsWith('q') ? MessageRole::user : MessageRole::assistant;
    m.content = content;
    m.timestamp = kStart.addSecs(second);
    return m;
}

// q1 a1, then a1 regenerated into a1b, which an answer is still writing
// (with `arrivingText`), and the user showing a1 or a1b.
Chat arriving(const QString& arrivingText, bool showingOld)
{
    Chat chat = Chat::make("c1", "T", {message("q1", 1, "q"), message("a1", 2, "first")}, kStart, {});
    ChatVersions::setAside(chat, 1);
    chat.messages.append(message("a1b", 3, arrivingText));
    chat.hasActiveStream = true;
    if (showingOld)
        ChatVersions::show(chat, 1, "a1");
    return chat;
}

QString path(const Chat& chat)
{
    QStringList ids;
    for (const Message& m : chat.messages)
        ids.append(m.id);
    return ids.join(' ');
}

}  // namespace

TEST(HistoryRecordVersions, TheAnswerBeingWrittenIsTheOneMarkedInterrupted)
{
    for (const bool showingOld : {false, true}) {
        const Chat atRest = HistoryRecord::settled(arriving("partial", showingOld));
        SCOPED_TRACE(showingOld ? "the older version shown" : "the arriving one shown");
        EXPECT_EQ(path(atRest), showingOld ? "q1 a1" : "q1 a1b");
        EXPECT_EQ(ChatVersions::find(atRest, "a1b")->endReason, MessageEndReason::interrupted);
        EXPECT_FALSE(ChatVersions::find(atRest, "a1")->endReason);
        EXPECT_FALSE(atRest.hasActiveStream);
    }
}

TEST(HistoryRecordVersions, AnAnswerLeftEmptyGoesAndThePathGoesOnIntoItsOtherVersion)
{
    for (const bool showingOld : {false, true}) {
        const Chat atRest = HistoryRecord::settled(arriving(QString(), showingOld));
        SCOPED_TRACE(showingOld ? "the older version shown" : "the arriving one shown");
        EXPECT_EQ(path(atRest), "q1 a1");
        EXPECT_TRUE(atRest.otherVersions.isEmpty());
        EXPECT_FALSE(ChatVersions::find(atRest, "a1")->endReason);
    }
}

TEST(HistoryRecordVersions, ShowingAnOlderVersionIsNoNewActivity)
{
    Chat chat = arriving("done", false);
    chat.hasActiveStream = false;
    const QDateTime activity = chat.lastActivity();
    ASSERT_TRUE(ChatVersions::show(chat, 1, "a1"));
    EXPECT_EQ(chat.lastActivity(), activity);
}
