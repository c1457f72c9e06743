// The shortcut that reads frequent events (text and reasoning deltas, search
// progress) without a JSON document: wherever it reads an event, the full
// decoder must read the same event; whatever it cannot read with certainty
// it leaves to the full decoder, which reads it or words the error.
#include "client/ModelResponseEventsStreamInterpreter.h"
#include "client/ServerSentEventsStreamParser.h"
#include "support/Fixtures.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace quorvel;

namespace {

using Interpreter = ModelResponseEventsStreamInterpreter;

// Compares the two paths on one event; true when the shortcut read it.
bool expectAgreement(const QString& type, const QByteArray& data)
{
    // An empty result means the shortcut declined the event. There is then nothing to compare, and
    // false is returned.
    const auto quick = Interpreter::decodeFrequentEvent(type, data);
    if (!quick)
        return false;
    // The thorough decoder may throw. A throw on data that the shortcut did read is recorded as a
    // failure.
    try {
        QString skipped;
        // The skipped output is not checked here.
        const auto thorough = Interpreter::decodeEventThoroughly(type, data, &skipped);
        EXPECT_TRUE(thorough) << "only the shortcut read " << data.toStdString();
        if (thorough) {
            // When both paths read the event, they must produce equal events.
            EXPECT_EQ(*quick, *thorough) << data.toStdString();
        }
    } catch (const std::exception& e) {
        ADD_FAILURE() << "the shortcut read what the decoder refuses (" << e.what() << "): " << data.toStdString();
    }
    // True is returned even when the paths disagree. The disagreement is already recorded by the
    // failed expectation.
    return true;
}

// The events of a recorded stream, as the stream parser gives them.
std::vector<ServerSentEventsStreamParser::Event> eventsOf(const QByteArray& body)
{
    std::vector<ServerSentEventsStreamParser::Event> events;
    ServerSentEventsStreamParser parser;
    parser.onEventDispatched = [&](ServerSentEventsStreamParser::Event&& e) { events.push_back(std::move(e)); };
    // The whole recording goes in one call, followed by finish.
    parser.processData(body);
    parser.finish();
    return events;
}

// Checks every event of every recording in a folder; returns how many the
// shortcut read.
int checkRecordings(const QString& folder)
{
    int read = 0;
    // Only *.sse files directly in the folder are read, and subfolders are not searched.
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.sse")}, QDir::Files);
    for (const QString& name : files) {
        QFile f(folder + QLatin1Char('/') + name);
        // A file that fails to open is recorded as a failure, but the loop goes on. readAll then
        // returns nothing, so that file contributes no events.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
        for (const auto& e : eventsOf(f.readAll())) {
            SCOPED_TRACE(name.toStdString());
            // The bool adds 0 or 1, so read counts the events the shortcut accepted.
            read += expectAgreement(e.eventType, e.data);
        }
    }
    return read;
}

const char* const kDelta = "response.output_text.delta";

}  // namespace

TEST(FrequentEventShortcut, AgreesWithTheDecoderOnEveryOwnRecording)
{
    // More than 1000 reads are required, so a shortcut that declines everything fails here even
    // though it never disagrees.
    EXPECT_GT(checkRecordings(test::ownFixturePath(QStringLiteral("responses"))), 1000);
}

TEST(FrequentEventShortcut, AgreesWithTheDecoderOnEveryServiceRecording)
{
    const QString folder = test::sharedFixturePath(QStringLiteral("responses"));
    // The test is skipped, not failed, when the shared recordings folder does not exist.
    if (!QDir(folder).exists())
        GTEST_SKIP() << "skipped: " << folder.toStdString() << " is not there (the shared fixtures are not beside this checkout)";
    EXPECT_GT(checkRecordings(folder), 100);
}

TEST(FrequentEventShortcut, ReadsWhatItCanBeSureOfAndLeavesTheRest)
{
    // Builds a delta payload with fixed type, indexes and sequence number, then appends the given
    // members before the closing brace. For example, delta("\"delta\":\"Hi\"") ends with
    // "sequence_number":4,"delta":"Hi"}.
    const auto delta = [](const QString& members) {
        return (QStringLiteral(R"({"type":"response.output_text.delta","item_id":"msg_1","output_index":0,)"
                               R"("content_index":0,"sequence_number":4,)") +
                members + QLatin1Char('}'))
            .toUtf8();
    };
    struct Case {
        const char* name;
        QByteArray data;
        bool read;  // whether the shortcut must read it (it must always agree)
    };
    // Strings with escapes or surrogate pairs, plain scalars, and an empty array or object are
    // read. Fractional or huge numbers, numbers near the 64-bit limit, non-empty arrays, nested
    // objects, escaped keys, bad UTF-8 and malformed JSON are left to the full decoder.
    const Case cases[] = {
        {"plain", delta(R"("delta":"Hi")"), true},
        {"as services send it", delta(R"("delta":" San","logprobs":[],"obfuscation":"mCl")"), true},
        {"spaces between tokens", " {\t\"type\" : \"response.output_text.delta\",\r\n \"item_id\":\"m\", \"output_index\" : 2 ,"
                                  "\"content_index\":0,\"sequence_number\":9,\"delta\":\"x\" }\n",
         true},
        {"escapes", delta(R"("delta":"a\"b\\c\/d\b\f\n\r\t\u00e9\u20AC")"), true},
        {"surrogate pair", delta(R"("delta":"\ud83d\ude00 and \uD83D\uDE00")"), true},
        {"raw UTF-8", delta(QStringLiteral("\"delta\":\"héllo € 😀\"")), true},
        {"an escaped NUL", delta(R"("delta":"a\u0000b")"), true},
        {"empty text", delta(R"("delta":"")"), true},
        {"the last of a repeated member", delta(R"("delta":"one","delta":"two")"), true},
        {"other scalars", delta(R"("delta":"x","a":true,"b":false,"c":null,"d":-1.5e+3,"e":{},"f":-0)"), true},
        {"a negative index", delta(R"("delta":"x","output_index":-3)"), true},
        {"a fractional index", delta(R"("delta":"x","output_index":1.0)"), false},
        {"a number past a double", delta(R"("delta":"x","a":1e400)"), false},
        {"an index near the limits", delta(R"("delta":"x","output_index":9223372036854775807)"), false},
        {"an index past the limits", delta(R"("delta":"x","output_index":92233720368547758070)"), false},
        {"a text index", delta(R"("delta":"x","content_index":"0")"), false},
        {"a number for the text", delta(R"("delta":5)"), false},
        {"no text", delta(R"("other":"x")"), false},
        {"log probabilities", delta(R"("delta":"x","logprobs":[{"token":"x","logprob":-0.1}])"), false},
        {"a nested object", delta(R"("delta":"x","meta":{"a":1})"), false},
        {"deep nesting", delta(QString(QStringLiteral("\"delta\":\"x\",\"a\":")) + QString(100, '[') + QString(100, ']')),
         false},
        {"another type inside", QByteArray(R"({"type":"response.output_text.done","item_id":"m","output_index":0,)"
                                           R"("content_index":0,"sequence_number":1,"delta":"x"})"),
         false},
        {"an escaped key", delta(R"("d\u0065lta":"x")"), false},
        {"a lone high surrogate", delta(R"("delta":"\ud83d")"), false},
        {"a lone low surrogate", delta(R"("delta":"\ude00x")"), false},
        {"a bad escape", delta(R"("delta":"\x")"), false},
        {"a short \\u escape", delta(R"("delta":"\u12")"), false},
        {"a control character", delta(QStringLiteral("\"delta\":\"a\tb\"")), false},
        {"invalid UTF-8", delta(R"("delta":"x")").replace("\"x\"", "\"\xC3\x28\""), false},
        {"an overlong form", delta(R"("delta":"x")").replace("\"x\"", "\"\xC0\xAF\""), false},
        {"an encoded surrogate", delta(R"("delta":"x")").replace("\"x\"", "\"\xED\xA0\x80\""), false},
        {"past U+10FFFF", delta(R"("delta":"x")").replace("\"x\"", "\"\xF4\x90\x80\x80\""), false},
        {"a cut sequence", delta(R"("delta":"x")").replace("\"x\"", "\"\xE2\x82\""), false},
        {"a leading zero", delta(R"("delta":"x","output_index":01)"), false},
        {"a bare minus", delta(R"("delta":"x","a":-)"), false},
        {"a bare point", delta(R"("delta":"x","a":1.)"), false},
        {"a misspelt word", delta(R"("delta":"x","a":tru)"), false},
        {"a trailing comma", delta(R"("delta":"x",)"), false},
        {"text after the object", delta(R"("delta":"x")") + "x", false},
        {"two objects", delta(R"("delta":"x")") + "{}", false},
        {"a byte-order mark", "\xEF\xBB\xBF" + delta(R"("delta":"x")"), false},
        {"cut short", delta(R"("delta":"x")").chopped(2), false},
        {"not an object", "[1,2]", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Whether the shortcut reads each case must match the table, and whenever it reads one it
        // must agree with the full decoder.
        EXPECT_EQ(expectAgreement(QString::fromLatin1(kDelta), c.data), c.read);
    }
}

TEST(FrequentEventShortcut, ReadsEachFrequentKind)
{
    // One valid payload for each of the other frequent kinds. The shortcut must read every one of
    // them.
    const std::pair<const char*, const char*> cases[] = {
        {"response.output_text.done",
         R"({"type":"response.output_text.done","item_id":"m","output_index":0,"content_index":0,"text":"All.","sequence_number":9})"},
        {"response.web_search_call.searching",
         R"({"type":"response.web_search_call.searching","item_id":"ws","output_index":1,"sequence_number":3})"},
        {"response.reasoning_text.delta",
         R"({"type":"response.reasoning_text.delta","item_id":"r","output_index":0,"content_index":0,"delta":"Hm","sequence_number":2})"},
        {"response.reasoning_summary_text.delta",
         R"({"type":"response.reasoning_summary_text.delta","item_id":"r","output_index":0,"summary_index":1,"delta":"So","sequence_number":5})"},
    };
    for (const auto& [type, data] : cases) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(expectAgreement(QString::fromLatin1(type), QByteArray(data)));
    }
}
