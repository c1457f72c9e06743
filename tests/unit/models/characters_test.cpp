// How far the first n user-perceived characters of a text go, found without
// reading the whole text, checked against counting them all: texts whose
// characters span several UTF-16 units (surrogate pairs, combining marks,
// flags, joined emoji) placed across the edges of the windows read.
#include "models/JsonCoding.h"
#include "models/Message.h"

#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

using namespace quorvel;

namespace {

// The reference: every break of the whole text.
qsizetype referenceEnd(const QString& text, qsizetype n)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype position = 0;
    while (count < n && (position = finder.toNextBoundary()) > 0)
        ++count;
    return count < n ? text.size() : position;
}

}  // namespace

TEST(Characters, TheFirstCharactersEndWhereCountingThemAllSays)
{
    const QString pieces[] = {
        QStringLiteral("a"),
        QString::fromUtf8("\xF0\x9F\x98\x80"),                              // one emoji, a surrogate pair
        QString::fromUtf8("e\xCC\x81\xCC\xA7"),                             // e with two combining marks
        QString::fromUtf8("\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"),              // a flag: two regional indicators
        QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"),  // joined emoji
        QStringLiteral("\r\n"),
        QStringLiteral(" "),
    };
    for (int kind = 0; kind < int(std::size(pieces)); ++kind) {
        // The piece after a run of plain characters that puts it on a
        // window's edge for some n, then more of them.
        for (int lead = 0; lead < 40; ++lead) {
            QString text = QString(lead, u'x');
            for (int i = 0; i < 300; ++i)
                text += pieces[(kind + i % 3) % std::size(pieces)];
            for (const qsizetype n : {0, 1, 5, 11, 12, 13, 20, 50, 180, 1200, 5000}) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " lead " << lead << " n " << n);
                const qsizetype expected = referenceEnd(text, n);
                EXPECT_EQ(endOfCharacters(text, n), expected);
                EXPECT_EQ(hasAtLeastCharacters(text, n), n == 0 || characterCount(text) >= n);
            }
        }
    }
}

TEST(Characters, EdgesOfTheCount)
{
    EXPECT_TRUE(hasAtLeastCharacters(QString(), 0));
    EXPECT_FALSE(hasAtLeastCharacters(QString(), 1));
    EXPECT_EQ(endOfCharacters(QString(), 3), 0);
    EXPECT_TRUE(hasAtLeastCharacters(QString(1200, u'a'), 1200));
    EXPECT_FALSE(hasAtLeastCharacters(QString(1199, u'a'), 1200));
    // Many units, one character.
    EXPECT_FALSE(hasAtLeastCharacters(QStringLiteral("e") + QString(5000, QChar(0x0301)), 2));
    EXPECT_EQ(endOfCharacters(QStringLiteral("e") + QString(5000, QChar(0x0301)) + QStringLiteral("f"), 1), 5001);
}

TEST(JsonText, ATextGoesIntoJsonAsItsUtf8)
{
    const QString texts[] = {
        QString(),
        QStringLiteral("plain"),
        QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"),
        QString(1, QChar(0xD800)),                                  // a lone high surrogate
        QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b"),  // a lone low one
        QString(1, QChar(0xD83D)) + QString(1, QChar(0xD83D)) + QChar(0xDE00),
        QString(1, QChar(0xFEFF)) + QChar(0xFFFF) + QChar(0x07FF) + QChar(0x0080) + QChar(0x007F),
        QString(100000, QChar(0x4E2D)),
    };
    for (const QString& text : texts) {
        const QByteArray utf8 = text.toUtf8();
        EXPECT_EQ(jsoncoding::toStd(text), std::string(utf8.constData(), std::size_t(utf8.size())));
        EXPECT_EQ(jsoncoding::toStd(QStringView(text)), std::string(utf8.constData(), std::size_t(utf8.size())));
    }
}
