// Conversation identifiers, title states and the long-message rule.
#include "models/Chat.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace quorvel;

// The prefix is 9999999999999 minus the milliseconds, padded to 13 digits and followed by "_". For
// example, 1735000000000 gives 8264999999999_ and 1 gives 9999999999998_.
TEST(ChatIdentifiers, ReverseTimePrefixAndLowercaseUuid)
{
    const struct {
        qint64 ms;
        const char* prefix;
    } cases[] = {{1735000000000LL, "8264999999999_"}, {9999999999999LL, "0000000000000_"}, {1, "9999999999998_"}};
    static const QRegularExpression uuid("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
    for (const auto& c : cases) {
        const QString id = Chat::generateReverseId(c.ms);
        EXPECT_TRUE(id.startsWith(c.prefix)) << id.toStdString();
        // `mid(14)` skips the 13 digits and the underscore, leaving the lowercase UUID.
        EXPECT_TRUE(uuid.match(id.mid(14)).hasMatch()) << id.toStdString();
    }
    // Later conversations sort first.
    EXPECT_LT(Chat::generateReverseId(2000), Chat::generateReverseId(1000));
    // The same instant still yields different ids, because the UUID part differs.
    EXPECT_NE(Chat::generateReverseId(5), Chat::generateReverseId(5));
}

// A title that is empty or "Untitled" after trimming is a placeholder at any message count. Any
// other title counts as manual with no messages and as generated once there is at least one.
TEST(ChatTitleState, Derivation)
{
    const struct {
        const char* title;
        int messages;
        Chat::TitleState expected;
    } cases[] = {
        {"  Untitled \n", 2, Chat::TitleState::placeholder},
        {"", 0, Chat::TitleState::placeholder},
        {" \t", 3, Chat::TitleState::placeholder},
        {"untitled", 0, Chat::TitleState::manual},  // case-sensitive
        {"Trip plan", 0, Chat::TitleState::manual},
        {"Trip plan", 1, Chat::TitleState::generated},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Chat::deriveTitleState(c.title, c.messages), c.expected) << c.title << " " << c.messages;

    // "Untitled" with no messages is both blank and in need of a generated title.
    const Chat chat = Chat::make("id", "Untitled", {}, QDateTime::currentDateTimeUtc(), ModelType{"m", "", "", "", false});
    EXPECT_TRUE(chat.needsGeneratedTitle());
    EXPECT_TRUE(chat.isBlankChat());
    EXPECT_FALSE(chat.hasActiveStream);
}

// User messages of 1200 or more characters show as attachments; 1199 do not. Assistant messages
// never do, whatever their length.
TEST(MessageDisplay, LongUserMessagesCountCharactersNotUnits)
{
    Message m;
    m.role = MessageRole::user;
    m.content = QString(1199, 'a');
    EXPECT_FALSE(m.shouldDisplayAsAttachment());
    m.content += 'a';
    EXPECT_TRUE(m.shouldDisplayAsAttachment());
    m.role = MessageRole::assistant;
    EXPECT_FALSE(m.shouldDisplayAsAttachment());

    // 1,199 flags of two code points each: 4,796 UTF-16 units but 1,199 characters.
    m.role = MessageRole::user;
    m.content.clear();
    // Each flag adds four UTF-16 units but one character, so 1199 flags stay below the limit even
    // at 4796 units.
    for (int i = 0; i < 1199; ++i)
        m.content += QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    EXPECT_FALSE(m.shouldDisplayAsAttachment());
}
