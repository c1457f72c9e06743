// The tree of versions behind a conversation's shown path: new versions,
// switching, revealing, deleting, and the record's form of it.
#include "models/ChatVersions.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1765000000000LL, Qt::UTC);

// Messages made one second apart, named by their text, which is also their id.
class Tree {
public:
    Chat chat;

    Message make(const QString& text)
    {
        Message m;
        m.id = text;
        m.role = text.startsWith('q') ? MessageRole::user : MessageRole::assistant;
        m.content = text;
        m.timestamp = kStart.addSecs(++m_clock);
        return m;
    }
    void add(const QStringList& texts)
    {
        for (const QString& t : texts)
            chat.messages.append(make(t));
    }
    // A new version of the shown message at index, as edit and regenerate make it.
    void newVersion(qsizetype index, const QStringList& texts)
    {
        ChatVersions::setAside(chat, index);
        add(texts);
    }
    QString path() const
    {
        QStringList ids;
        for (const Message& m : chat.messages)
            ids.append(m.id);
        return ids.join(' ');
    }
    QString position(qsizetype index) const
    {
        const auto p = ChatVersions(chat).positionAt(index);
        return QStringLiteral("%1/%2").arg(p.number).arg(p.count);
    }
    bool show(qsizetype index, const QString& id) { return ChatVersions::show(chat, index, id); }

private:
    int m_clock = 0;
};

}  // namespace

TEST(ChatVersions, NewVersionsKeepWhatTheyReplaceAndSwitchingBringsItBack)
{
    Tree t;
    t.add({"q1", "a1", "q2", "a2"});
    t.newVersion(1, {"a1b"});  // regenerate the first answer
    EXPECT_EQ(t.path(), "q1 a1b");
    EXPECT_EQ(t.position(1), "2/2");
    EXPECT_EQ(t.position(0), "1/1");
    EXPECT_EQ(ChatVersions(t.chat).versionIdsAt(1), (QList<QString>{"a1", "a1b"}));

    // Back to the first answer: the conversation that went on below it returns.
    ASSERT_TRUE(t.show(1, "a1"));
    EXPECT_EQ(t.path(), "q1 a1 q2 a2");
    EXPECT_EQ(t.position(1), "1/2");
    EXPECT_EQ(t.position(3), "1/1");
    // The order versions were made in does not follow where they are kept.
    EXPECT_EQ(ChatVersions(t.chat).versionIdsAt(1), (QList<QString>{"a1", "a1b"}));

    // Edit the first question: a third path beside the two.
    t.newVersion(0, {"q1b", "a3"});
    EXPECT_EQ(t.path(), "q1b a3");
    EXPECT_EQ(t.position(0), "2/2");
    ASSERT_TRUE(t.show(0, "q1"));
    EXPECT_EQ(t.path(), "q1 a1 q2 a2");  // the path last shown under q1, not a1b's

    // Nothing to show: the shown one, or a message that is no version there.
    EXPECT_FALSE(t.show(0, "q1"));
    EXPECT_FALSE(t.show(1, "a3"));
    EXPECT_FALSE(t.show(9, "a1b"));
    EXPECT_EQ(t.path(), "q1 a1 q2 a2");
    EXPECT_EQ(t.chat.messages.size() + t.chat.otherVersions.size(), 7);
    for (const Message& m : t.chat.messages)
        EXPECT_FALSE(m.parentId) << m.id.toStdString();
}

TEST(ChatVersions, BelowASwitchTheMostRecentlyShownPathComesBack)
{
    Tree t;
    t.add({"q1", "a1", "q2", "a2"});
    t.newVersion(2, {"q2b", "a2b"});  // an edited second question
    t.newVersion(1, {"a1b"});         // then the first answer regenerated
    ASSERT_TRUE(t.show(1, "a1"));
    EXPECT_EQ(t.path(), "q1 a1 q2b a2b");
    ASSERT_TRUE(t.show(2, "q2"));
    ASSERT_TRUE(t.show(1, "a1b"));
    ASSERT_TRUE(t.show(1, "a1"));
    EXPECT_EQ(t.path(), "q1 a1 q2 a2");
}

TEST(ChatVersions, RevealShowsThePathThatHoldsAMessage)
{
    Tree t;
    t.add({"q1", "a1", "q2", "a2"});
    t.newVersion(2, {"q2b", "a2b"});
    t.newVersion(0, {"q1b", "a1c"});
    ASSERT_TRUE(ChatVersions::reveal(t.chat, "a2"));
    EXPECT_EQ(t.path(), "q1 a1 q2 a2");
    ASSERT_TRUE(ChatVersions::reveal(t.chat, "q2b"));
    EXPECT_EQ(t.path(), "q1 a1 q2b a2b");
    EXPECT_TRUE(ChatVersions::reveal(t.chat, "q1"));  // on the path already: nothing moves
    EXPECT_EQ(t.path(), "q1 a1 q2b a2b");
    EXPECT_FALSE(ChatVersions::reveal(t.chat, "nowhere"));

    // The path that leads to a message, shown or not.
    const auto before = ChatVersions::pathBefore(t.chat, "a1c");
    ASSERT_TRUE(before);
    ASSERT_EQ(before->size(), 1);
    EXPECT_EQ(before->first().id, "q1b");
    EXPECT_EQ(t.path(), "q1 a1 q2b a2b");  // asking changes nothing
    EXPECT_EQ(ChatVersions::find(t.chat, "a2")->content, "a2");
    EXPECT_EQ(ChatVersions::firstUserMessage(t.chat)->id, "q1");
}

TEST(ChatVersions, DeletingAVersionTakesWhatFollowsItAndShowsItsNeighbour)
{
    Tree t;
    t.add({"q1", "a1", "q2", "a2"});
    t.newVersion(2, {"q2b", "a2b"});
    t.newVersion(1, {"a1b"});
    t.newVersion(1, {"a1c"});
    ASSERT_TRUE(t.show(1, "a1"));
    EXPECT_EQ(t.path(), "q1 a1 q2b a2b");

    // a1 goes with both of its branches below it: five messages.
    EXPECT_EQ(ChatVersions(t.chat).countFrom(1), 5);
    EXPECT_EQ(ChatVersions::deleteShown(t.chat, 1), 5);
    EXPECT_EQ(t.path(), "q1 a1b");  // the next version
    EXPECT_EQ(t.position(1), "1/2");
    EXPECT_EQ(ChatVersions::deleteShown(t.chat, 1), 1);
    EXPECT_EQ(t.path(), "q1 a1c");
    // The last version of a message is never deleted this way.
    EXPECT_EQ(ChatVersions::deleteShown(t.chat, 1), 0);
    EXPECT_EQ(t.path(), "q1 a1c");
    EXPECT_TRUE(t.chat.otherVersions.isEmpty());

    // The last version in order: its previous one is shown.
    t.newVersion(1, {"a1d"});
    EXPECT_EQ(ChatVersions::deleteShown(t.chat, 1), 1);
    EXPECT_EQ(t.path(), "q1 a1c");
}

TEST(ChatVersionsJson, VersionsAreKeptAfterServiceIdAndAPlainRecordIsUnchanged)
{
    Tree t;
    t.chat = Chat::make("c1", "T", {}, kStart, ModelType::fromServiceId("demo"));
    t.chat.serviceId = "svc";
    t.add({"q1", "a1"});
    t.chat.messages[1].model = "demo-reasoner";
    t.chat.messages[1].endReason = MessageEndReason::stopped;

    const Json plain = t.chat;
    EXPECT_FALSE(plain.contains("otherVersions"));
    EXPECT_EQ(decodeChat(plain, kStart), t.chat);

    t.newVersion(1, {"a1b"});
    const Json j = t.chat;
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys.back(), "otherVersions");
    EXPECT_EQ(keys[keys.size() - 2], "serviceId");
    const Json& kept = j["otherVersions"][0];
    EXPECT_EQ(kept["parentId"], "q1");
    std::vector<std::string> memberOrder;
    for (auto it = kept.begin(); it != kept.end(); ++it)
        memberOrder.push_back(it.key());
    const std::vector<std::string> tail(memberOrder.end() - 3, memberOrder.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"model", "endReason", "parentId"}));
    EXPECT_FALSE(j["messages"][1].contains("parentId"));

    const Chat back = decodeChat(j, kStart);
    EXPECT_EQ(back, t.chat);
    EXPECT_EQ(Json(back).dump(), j.dump());
}

TEST(ChatVersionsJson, DecodeRejectsVersionsThatLeadNowhere)
{
    Tree t;
    t.chat = Chat::make("c1", "T", {}, kStart, ModelType::fromServiceId("demo"));
    t.add({"q1", "a1"});
    t.newVersion(1, {"a1b"});
    Json j = t.chat;

    // A parentId on the shown path is ignored: the order says it.
    Json onPath = j;
    onPath["messages"][1]["parentId"] = "elsewhere";
    EXPECT_FALSE(decodeChat(onPath, kStart).messages[1].parentId);

    const std::pair<const char*, std::function<void(Json&)>> cases[] = {
        {"doesn't have", [](Json& r) { r["otherVersions"][0]["parentId"] = "gone"; }},
        {"twice", [](Json& r) { r["otherVersions"][0]["id"] = "q1"; }},
        {"expected a list", [](Json& r) { r["otherVersions"] = "x"; }},
    };
    for (const auto& [expected, spoil] : cases) {
        Json bad = j;
        spoil(bad);
        try {
            decodeChat(bad, kStart);
            ADD_FAILURE() << expected;
        } catch (const DecodingError& e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
    }
}
