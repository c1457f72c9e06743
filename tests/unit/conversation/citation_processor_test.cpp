/*
 * Checks that CitationProcessor turns markers such as 【1†source】 in model text into Markdown links
 * of the form [n](#cite-n~url~title), pointing at the nth source. Table cases fix the edge rules:
 * numbers outside 1..source count, zero, non-ASCII digits, overflowing numbers, unclosed markers
 * and nesting all stay as written. A plain regular-expression version, viaExpression, serves as
 * the reference for thousands of seeded random texts. Further tests cover percent-escaping of
 * addresses and titles, conversion inside chunks, and very long inputs.
 */
#include "conversation/CitationProcessor.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Sources are numbered from 1, so marker n refers to out[n - 1]; with count 0 every marker stays
// as written.
QList<WebSearchSource> sources(int count)
{
    QList<WebSearchSource> out;
    for (int i = 1; i <= count; ++i)
        out.append({QStringLiteral("id%1").arg(i), QStringLiteral("T%1").arg(i),
                    QStringLiteral("https://s%1.example/").arg(i)});
    return out;
}

QString link(int n)
{
    // The expected link for marker n against sources(); the test cases show these addresses and
    // titles come back from escaping unchanged.
    return QStringLiteral("[%1](#cite-%1~https://s%1.example/~T%1)").arg(n);
}

struct Case {
    const char* name;
    QString text;
    int sourceCount;
    QString expected;
};

class CitationCases : public ::testing::TestWithParam<Case> {};

TEST_P(CitationCases, ConvertsMarkers)
{
    const Case& c = GetParam();
    EXPECT_EQ(CitationProcessor::processCitationMarkers(c.text, sources(c.sourceCount)), c.expected);
}

// Digits outside ASCII: a marker must not be converted just because a Unicode-aware \d accepts
// them.
const QString arabicThree = QString::fromUtf8("\xD9\xA3");      // U+0663
const QString mathOne = QString::fromUtf8("\xF0\x9D\x9F\x8F");  // U+1D7CF, outside the BMP

// In MarkerRunsToTheFirstClosingBracket the marker opens at the first 【 and ends at the first 】,
// swallowing the inner marker and leaving " z】" behind; HugeNumberStays keeps a number too large
// for a 64-bit integer while the later 【1】 still converts.
INSTANTIATE_TEST_SUITE_P(
    Markers, CitationCases,
    ::testing::Values(Case{"Simple", QStringLiteral(u"see 【1†source】."), 1, "see " + link(1) + "."},
                      Case{"NumberBeyondTheSources", QStringLiteral(u"【2†x】"), 1, QStringLiteral(u"【2†x】")},
                      Case{"Zero", QStringLiteral(u"【0†x】"), 1, QStringLiteral(u"【0†x】")},
                      Case{"NoSources", QStringLiteral(u"【1†x】"), 0, QStringLiteral(u"【1†x】")},
                      Case{"RepeatedMarkers", QStringLiteral(u"【1】【1】"), 1, link(1) + link(1)},
                      Case{"SkippedMarkerStaysBeforeAConvertedOne", QStringLiteral(u"a【9】b【2†c】d"), 2,
                           QStringLiteral(u"a【9】b") + link(2) + "d"},
                      Case{"LeadingZeros", QStringLiteral(u"【002】"), 2, link(2)},
                      Case{"NonAsciiDigitsStay", QStringLiteral(u"【") + arabicThree + QStringLiteral(u"†x】"), 3,
                           QStringLiteral(u"【") + arabicThree + QStringLiteral(u"†x】")},
                      Case{"MixedDigitsStay", QStringLiteral(u"【1") + mathOne + QStringLiteral(u"】"), 3,
                           QStringLiteral(u"【1") + mathOne + QStringLiteral(u"】")},
                      Case{"HugeNumberStays", QStringLiteral(u"【99999999999999999999999】 【1】"), 1,
                           QStringLiteral(u"【99999999999999999999999】 ") + link(1)},
                      Case{"NoDigits", QStringLiteral(u"【】【x1】【 1】"), 1, QStringLiteral(u"【】【x1】【 1】")},
                      Case{"UnclosedMarker", QStringLiteral(u"【1 and then nothing"), 1,
                           QStringLiteral(u"【1 and then nothing")},
                      Case{"MarkerRunsToTheFirstClosingBracket", QStringLiteral(u"【1 x 【2†y】 z】"), 2,
                           link(1) + QStringLiteral(u" z】")},
                      Case{"InsideCode", QStringLiteral(u"```\n【1】\n```"), 1, "```\n" + link(1) + "\n```"},
                      Case{"LineBreakInsideTheMarker", QStringLiteral(u"【1\n】"), 1, link(1)}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(CitationProcessor, EscapesAddressAndTitle)
{
    const QList<WebSearchSource> one = {{"id", "A (b)", "p(1)~q"}};
    // Brackets and ~ are percent-escaped in the address because ~ separates the fields of the
    // anchor; the title's space also becomes %20.
    EXPECT_EQ(CitationProcessor::processCitationMarkers(QStringLiteral(u"see 【1†source】."), one),
              QStringLiteral("see [1](#cite-1~p%281%29%7Eq~A%20%28b%29)."));
    EXPECT_EQ(CitationProcessor::escapeUrl("https://a.b/x?q=(1)|~%20"), "https://a.b/x?q=%281%29%7C%7E%20");
    EXPECT_EQ(CitationProcessor::escapeTitle("a|b~c%#[] d:@/?!$&'*+,;="), "a%7Cb%7Ec%25%23%5B%5D%20d:@/?!$&'*+,;=");
    EXPECT_EQ(CitationProcessor::escapeTitle(QString::fromUtf8("Caf\xC3\xA9 \xF0\x9F\x98\x80")),
              "Caf%C3%A9%20%F0%9F%98%80");
    // A lone surrogate (from broken input) still gives a well-formed link.
    EXPECT_EQ(CitationProcessor::escapeTitle(QString(QChar(0xD800)) + "x"), "%EF%BF%BDx");
}

TEST(CitationProcessor, ChunksKeepTheirIdentity)
{
    const QList<ContentChunk> chunks = {
        {"p_1", ContentChunkType::paragraph(), QStringLiteral(u"a【1】"), true},
        {"working_current", ContentChunkType::codeBlock("js"), QStringLiteral(u"【2】"), false},
    };
    const auto out = CitationProcessor::processChunksWithCitations(chunks, sources(1));
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0], (ContentChunk{"p_1", ContentChunkType::paragraph(), "a" + link(1), true}));
    // The code-block chunk comes back equal to its input even though it holds a marker, while the
    // paragraph keeps its id, type and flag and only its text changes.
    EXPECT_EQ(out[1], chunks[1]);
}

// The expression the markers are defined by, applied the plain way.
QString viaExpression(const QString& text, const QList<WebSearchSource>& src)
{
    // \d under Unicode properties also matches non-ASCII digits, which is why the capture is
    // checked for ASCII below.
    static const QRegularExpression marker(QStringLiteral(u"【(\\d+)[^】]*】"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    QString out;
    qsizetype copied = 0;
    auto it = marker.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        bool ok = false;
        const QString digits = m.captured(1);
        bool ascii = true;
        for (QChar c : digits)
            ascii = ascii && c >= u'0' && c <= u'9';
        // toLongLong sets ok to false on overflow, so a huge number is skipped just like a
        // non-ASCII one.
        const qlonglong n = ascii ? digits.toLongLong(&ok) : 0;
        if (!ok || n < 1 || n > src.size())
            continue;
        // Copies the text between the previous match and this one, so skipped markers stay in the
        // output as written.
        out += text.mid(copied, m.capturedStart() - copied);
        out += QStringLiteral("[%1](#cite-%1~%2~%3)")
                   .arg(QString::number(n), CitationProcessor::escapeUrl(src[n - 1].url),
                        CitationProcessor::escapeTitle(src[n - 1].title));
        copied = m.capturedEnd();
    }
    return out + text.mid(copied);
}

TEST(CitationProcessor, AgreesWithTheExpressionOnRandomTexts)
{
    const QStringList parts = {QStringLiteral(u"【"),
                               QStringLiteral(u"】"),
                               "1",
                               "2",
                               "3",
                               "0",
                               arabicThree,
                               mathOne,
                               "x",
                               QStringLiteral(u"†"),
                               "\n",
                               " ",
                               "9999999999999999999"};
    // A fixed seed makes a failing text reproduce on every run; each round joins 1 to 24 random
    // parts, since the upper bound is exclusive.
    QRandomGenerator rng(42);
    for (int round = 0; round < 5000; ++round) {
        QString text;
        for (int i = rng.bounded(1, 25); i > 0; --i)
            text += parts.at(rng.bounded(parts.size()));
        ASSERT_EQ(CitationProcessor::processCitationMarkers(text, sources(3)), viaExpression(text, sources(3)))
            << text.toStdString();
    }
}

TEST(CitationProcessor, HostileTextsComeBackWhole)
{
    // Thousands of unclosed markers: each must not rescan the rest of the text.
    QString unclosed;
    // 200000 markers with no closing bracket must come back unchanged, and 100000 closed ones must
    // all be converted.
    for (int i = 0; i < 200000; ++i)
        unclosed += QStringLiteral(u"【1");
    EXPECT_EQ(CitationProcessor::processCitationMarkers(unclosed, sources(1)), unclosed);

    QString many;
    QString expected;
    for (int i = 0; i < 100000; ++i) {
        many += QStringLiteral(u"word 【1†s】 ");
        expected += "word " + link(1) + " ";
    }
    EXPECT_EQ(CitationProcessor::processCitationMarkers(many, sources(1)), expected);
}

}  // namespace
}  // namespace quorvel
