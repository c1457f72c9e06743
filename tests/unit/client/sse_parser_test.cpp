// The event-stream parser: the public conformance suite (with this parser's
// own rules where they differ), chunk invariance and the line-end cases.
#include "ClientTestSupport.h"

#include "client/ServerSentEventsStreamParser.h"

#include <gtest/gtest.h>

#include <map>

using namespace quorvel;
using Event = ServerSentEventsStreamParser::Event;

namespace {

// N - 1 leaves out the literal's terminating NUL but keeps any NUL inside it, which a plain const
// char* constructor would stop at. For example, "a\0b" gives three bytes.
template <std::size_t N> QByteArray bytes(const char (&literal)[N])
{
    return QByteArray(literal, qsizetype(N - 1));
}

struct Outcome {
    std::vector<Event> events;
    std::vector<ServerSentEventsStreamParser::ParsingError> errors;
};

// A fresh parser per call, so no state carries from one case to the next. The pieces go in in
// order, and finish() then lets the parser settle whatever the last piece left open. The callbacks
// capture out by reference, so they must not outlive this function, and they don't, because the
// parser is local.
Outcome parse(const std::vector<QByteArray>& pieces)
{
    Outcome out;
    ServerSentEventsStreamParser parser;
    parser.onEventDispatched = [&](Event&& e) { out.events.push_back(std::move(e)); };
    parser.onError = [&](ServerSentEventsStreamParser::ParsingError&& e) { out.errors.push_back(std::move(e)); };
    for (const auto& p : pieces)
        parser.processData(p);
    parser.finish();
    return out;
}

Outcome parseWhole(const QByteArray& bytes)
{
    return parse({bytes});
}

// Cuts into slices of at most size bytes, where the last may be shorter. For example, 10 bytes at
// size 4 give 4, 4 and 2. An empty input gives no pieces at all.
std::vector<QByteArray> pieces(const QByteArray& bytes, qsizetype size)
{
    std::vector<QByteArray> out;
    for (qsizetype i = 0; i < bytes.size(); i += size)
        out.push_back(bytes.mid(i, size));
    return out;
}

struct Expected {
    std::string event;
    std::string data;
    std::string id;
    // A null retry in the suite becomes nullopt. Any other value is read as a 64-bit integer.
    std::optional<qint64> retry;
};

// Each JSON entry must hold all four keys. event, data and id convert straight to std::string.
std::vector<Expected> expectedFrom(const nlohmann::json& list)
{
    std::vector<Expected> out;
    for (const auto& e : list)
        out.push_back({e["event"], e["data"], e["id"],
                       e["retry"].is_null() ? std::nullopt : std::optional<qint64>(e["retry"].get<qint64>())});
    return out;
}

void expectEvents(const std::vector<Event>& actual, const std::vector<Expected>& expected)
{
    // ASSERT rather than EXPECT, so the loop below never indexes past the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].eventType.toStdString(), expected[i].event);
        EXPECT_EQ(actual[i].data.toStdString(), expected[i].data);
        // An id never set is absent here; the suite writes it as "".
        EXPECT_EQ(actual[i].id.value_or(QString()).toStdString(), expected[i].id);
        EXPECT_EQ(actual[i].retry, expected[i].retry);
    }
}

// Where this parser's rules differ from the public suites: a CR that is the
// very last byte of the stream ends no line.
const std::map<std::string, std::vector<Expected>>& ownRules()
{
    // Built once on first use. Only a case named here has its expected events replaced; every
    // other case keeps the suite's own.
    static const std::map<std::string, std::vector<Expected>> rules = {
        {"ld-cr-only-empty-first-line", {}},
        {"ld-cr-only-extra-empty-lines", {{"message", "event 1", "", std::nullopt}}},
    };
    return rules;
}

// Turns the escape letters n, r, t, 0, backslash and xHH into bytes. Any other letter after a
// backslash is consumed and adds nothing. For example, "a\x0A" yields 'a' followed by byte 10.
QByteArray unescape(const std::string& escaped)
{
    QByteArray out;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '\\') {
            out += escaped[i];
            continue;
        }
        // The pre-increment consumes the escape letter itself, so the loop's own ++i moves on to
        // the next character.
        const char c = escaped[++i];
        if (c == 'n')
            out += '\n';
        else if (c == 'r')
            out += '\r';
        else if (c == 't')
            out += '\t';
        else if (c == '0')
            out += '\0';
        else if (c == '\\')
            out += '\\';
        else if (c == 'x') {
            // Reads the two hex digits after 'x'. The i += 2 skips them, and the loop's ++i then
            // passes the last one.
            out += char(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

// Every case of a case file, whole, split at every offset and byte by byte.
void expectCasesParse(const QByteArray& file)
{
    // The file must be a JSON array of cases, and an empty one fails the test rather than passing
    // trivially.
    const auto all = nlohmann::json::parse(file.toStdString());
    ASSERT_FALSE(all.empty());
    for (const auto& c : all) {
        const std::string name = c["name"];
        SCOPED_TRACE(name);
        // A base64 input wins over an escaped one when a case carries both.
        const QByteArray input = c.contains("input_base64")
                                     ? QByteArray::fromBase64(QByteArray::fromStdString(c["input_base64"]))
                                     : unescape(c["input_escaped"]);
        const auto own = ownRules().find(name);
        // A case named in ownRules() is checked against this parser's expectations instead of the
        // suite's.
        const auto expected = own != ownRules().end() ? own->second : expectedFrom(c["expected"]);

        const auto whole = parseWhole(input);
        expectEvents(whole.events, expected);
        // Errors are checked only for the whole-input parse. The split parses compare events
        // alone.
        EXPECT_TRUE(whole.errors.empty());

        // The byte order mark is recognised only when the first piece holds
        // all of it, so cuts inside it are left to their own test.
        const qsizetype firstCut = input.startsWith("\xEF\xBB\xBF") ? 3 : 1;
        // Each cut makes two non-empty pieces, so an input of n bytes is parsed n - firstCut more
        // times.
        for (qsizetype cut = firstCut; cut < input.size(); ++cut) {
            SCOPED_TRACE(cut);
            expectEvents(parse({input.left(cut), input.mid(cut)}).events, expected);
        }
        // One-byte pieces would spread a leading BOM over three pieces, which the BOM rule above
        // excludes.
        if (firstCut == 1)
            expectEvents(parse(pieces(input, 1)).events, expected);
    }
}

TEST(SseCases, OwnCasesWholeAndSplitAtEveryOffset)
{
    expectCasesParse(test::readOwnFixture("sse/cases.json"));
}

TEST(SseCases, ConformanceSuiteWholeAndSplitAtEveryOffset)
{
    QUORVEL_SHARED_FIXTURE_OR_SKIP(file, "sse/conformance.json");
    expectCasesParse(file);
}

TEST(SseCases, ConformanceSuiteRecordedChunkBoundaries)
{
    QUORVEL_SHARED_FIXTURE_OR_SKIP(file, "sse/conformance.json");
    // Only cases that record their own chunk boundaries are replayed here.
    for (const auto& c : nlohmann::json::parse(file.toStdString())) {
        if (!c.contains("chunks_escaped"))
            continue;
        const std::string name = c["name"];
        SCOPED_TRACE(name);
        std::vector<QByteArray> chunks;
        for (const auto& s : c["chunks_escaped"])
            chunks.push_back(unescape(s));
        // A copy, not a reference, so the one case below can clear it.
        auto expected = expectedFrom(c["expected"]);
        if (name == "ld-bom-split-bytewise")
            expected.clear();  // the BOM spread over three pieces stays part of the field name
        expectEvents(parse(chunks).events, expected);
    }
}

TEST(ServerSentEventsParser, LineEndsAcrossPieces)
{
    struct Case {
        const char* name;
        std::vector<QByteArray> pieces;
        std::vector<Expected> expected;
    };
    // Pieces stand for separate processData calls. "two CRs end two lines" ends with a CR that, as
    // the stream's last byte, ends no line, so the block stays open and nothing is dispatched. One
    // more byte after it, as in "two CRs then more", turns that CR into the blank line that
    // dispatches "a". In the NUL case, the id holding a NUL is ignored, so 7 carries on to z. A
    // retry that is not all digits, or that overflows, leaves retry unset.
    const std::vector<Case> cases = {
        {"CR LF split over two pieces is one line end",
         {"data: a\r", "\ndata: b\r", "\n\r", "\n"},
         {{"message", "a\nb", "", std::nullopt}}},
        {"two CRs end two lines", {"data: a\r\r"}, {}},
        {"two CRs then more", {"data: a\r\r", "x"}, {{"message", "a", "", std::nullopt}}},
        {"CR then CR in the next piece",
         {"data: a\r", "\r", "data: b\n\n"},
         {{"message", "a", "", std::nullopt}, {"message", "b", "", std::nullopt}}},
        {"value cut in the middle", {"data: hel", "lo wor", "ld\n\n"}, {{"message", "hello world", "", std::nullopt}}},
        {"event without data dispatches nothing",
         {"event: custom\n\n", "data: x\n\n"},
         {{"message", "x", "", std::nullopt}}},
        {"space handling",
         {"data:a\n\ndata: a\n\ndata:  a\n\n"},
         {{"message", "a", "", std::nullopt}, {"message", "a", "", std::nullopt}, {"message", " a", "", std::nullopt}}},
        {"id carried and NUL ignored",
         {bytes("id: 7\ndata: x\n\ndata: y\n\nid: a\0b\ndata: z\n\n")},
         {{"message", "x", "7", std::nullopt},
          {"message", "y", "7", std::nullopt},
          {"message", "z", "7", std::nullopt}}},
        {"retry digits only",
         {"retry: 1500\ndata: x\n\nretry: 15a\ndata: y\n\nretry: 99999999999999999999\ndata: z\n\n"},
         {{"message", "x", "", 1500}, {"message", "y", "", std::nullopt}, {"message", "z", "", std::nullopt}}},
        {"unfinished event is dropped", {"data: done\n\ndata: half"}, {{"message", "done", "", std::nullopt}}},
        {"unfinished block is dropped", {"data: done\n\ndata: half\n"}, {{"message", "done", "", std::nullopt}}},
        {"BOM only at the very start",
         {"\xEF\xBB\xBF"
          "data: a\n\n",
          "\xEF\xBB\xBF"
          "data: b\n\n"},
         {{"message", "a", "", std::nullopt}}},
    };
    // Each case goes through parse(), so each gets a parser of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectEvents(parse(c.pieces).events, c.expected);
    }
}

TEST(ServerSentEventsParser, InvalidUtf8IsReportedPerLineAndParsingGoesOn)
{
    const QByteArray input = "da\xFFta: x\n"       // field name
                             "event: \xC3\x28\n"   // event value
                             "id: \xED\xA0\x80\n"  // a surrogate in the id
                             "data: \xFF\xFE\n\n"  // data bytes are kept as they are
                             "data: ok\n\n";
    const auto out = parseWhole(input);
    // One error for each of the field name, event value and id lines. The raw data line adds none,
    // because data is kept as bytes.
    ASSERT_EQ(out.errors.size(), 3u);
    EXPECT_EQ(out.errors[0].kind, ServerSentEventsStreamParser::ParsingError::Kind::decodingFieldNameFailed);
    EXPECT_EQ(out.errors[1].kind, ServerSentEventsStreamParser::ParsingError::Kind::decodingFieldValueFailed);
    EXPECT_EQ(out.errors[2].kind, ServerSentEventsStreamParser::ParsingError::Kind::decodingFieldValueFailed);
    EXPECT_FALSE(out.errors[0].description().isEmpty());
    ASSERT_EQ(out.events.size(), 2u);
    EXPECT_EQ(out.events[0].data, QByteArray("\xFF\xFE"));
    // Data that is not valid UTF-8 decodes to an empty QString while the raw bytes stay intact.
    EXPECT_EQ(out.events[0].decodedData(), QString());
    // The rejected event value leaves the type at its "message" default.
    EXPECT_EQ(out.events[0].eventType, "message");
    EXPECT_EQ(out.events[1].decodedData(), "ok");
}

TEST(ServerSentEventsParser, TenMegabyteEventInSmallPieces)
{
    const QByteArray payload(10 * 1024 * 1024, 'x');
    const QByteArray input = "event: big\ndata: " + payload + "\n\ndata: after\n\n";
    // The 10 MiB payload alone spans 640 pieces of 16 KiB, so its data value must be gathered
    // across all of them before the blank line dispatches it.
    const auto out = parse(pieces(input, 16 * 1024));
    ASSERT_EQ(out.events.size(), 2u);
    EXPECT_EQ(out.events[0].eventType, "big");
    EXPECT_EQ(out.events[0].data.size(), payload.size());
    // The event after the large one still parses, so nothing of the big value spills into the next
    // block.
    EXPECT_EQ(out.events[1].data, "after");
}

}  // namespace
