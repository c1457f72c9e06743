/*
 * Checks JsonRpcCodec's decode and encode against wire text. A table of single messages and
 * batches fixes which messages are kept and in what order. It also fixes the single problem each
 * malformed input reports. Round-trip tests encode one message of each kind and decode it back to
 * an equal value on a single line. Guard tests cover text that is not UTF-8 on encode, deep
 * nesting refused before parsing, and the exact size at which decode sets tooLarge instead of
 * reading.
 */
#include "tools/JsonRpcCodec.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using nlohmann::json;
using Kind = JsonRpcMessage::Kind;

// One table row. The name becomes the gtest case name, so it must be a valid identifier; problem
// is matched as a substring of the one expected problem.
struct DecodeCase {
    const char* name;
    const char* input;
    // The kinds decoded, in order.
    std::vector<Kind> kinds;
    // A part of the one problem expected; empty: none.
    const char* problem;
};

class DecoderCases : public ::testing::TestWithParam<DecodeCase> {};

// The decoded kinds must match in order. A non-empty problem requires exactly one problem whose
// text contains it, and an empty one requires none; tooLarge is expected false for every row.
TEST_P(DecoderCases, AcceptsOnlyWellFormedMessages)
{
    const DecodeCase& c = GetParam();
    const JsonRpcCodec::Decoded decoded = JsonRpcCodec::decode(QByteArrayView(c.input));
    std::vector<Kind> kinds;
    for (const JsonRpcMessage& m : decoded.messages)
        kinds.push_back(m.kind);
    EXPECT_EQ(kinds, c.kinds);
    if (*c.problem) {
        ASSERT_EQ(decoded.problems.size(), 1) << decoded.problems.join('\n').toStdString();
        EXPECT_TRUE(decoded.problems.first().contains(QLatin1String(c.problem)))
            << decoded.problems.first().toStdString();
    } else {
        EXPECT_TRUE(decoded.problems.isEmpty()) << decoded.problems.join('\n').toStdString();
    }
    EXPECT_FALSE(decoded.tooLarge);
}

// Valid requests, notifications, results (a null result included), errors and batches decode with
// no problem. A bad batch element is dropped with one problem while the good elements are kept,
// and any other malformed input yields no message and one problem.
INSTANTIATE_TEST_SUITE_P(
    Messages, DecoderCases,
    ::testing::Values(
        DecodeCase{"Request", R"({"jsonrpc":"2.0","id":1,"method":"ping"})", {Kind::request}, ""},
        DecodeCase{
            "RequestWithStringId", R"({"jsonrpc":"2.0","id":"a","method":"x","params":{}})", {Kind::request}, ""},
        DecodeCase{
            "RequestWithArrayParams", R"({"jsonrpc":"2.0","id":2,"method":"x","params":[1]})", {Kind::request}, ""},
        DecodeCase{"Notification", R"({"jsonrpc":"2.0","method":"notifications/x"})", {Kind::notification}, ""},
        DecodeCase{"Result", R"({"jsonrpc":"2.0","id":3,"result":{}})", {Kind::result}, ""},
        DecodeCase{"NullResultIsStillAResult", R"({"jsonrpc":"2.0","id":3,"result":null})", {Kind::result}, ""},
        DecodeCase{"Error",
                   R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"no","data":[1]}})",
                   {Kind::error},
                   ""},
        DecodeCase{"ErrorWithNullId",
                   R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"?"}})",
                   {Kind::error},
                   ""},
        DecodeCase{"Batch",
                   R"([{"jsonrpc":"2.0","id":1,"result":1},{"jsonrpc":"2.0","method":"n"}])",
                   {Kind::result, Kind::notification},
                   ""},
        DecodeCase{"BatchKeepsTheGoodParts",
                   R"([{"jsonrpc":"2.0","method":"n"},7])",
                   {Kind::notification},
                   "not a JSON object"},
        DecodeCase{"EmptyBatch", "[]", {}, "empty batch"},
        DecodeCase{"NotJson", "Starting server on stdio...", {}, "not JSON: Starting server on stdio..."},
        DecodeCase{"TrailingData", R"({"jsonrpc":"2.0","method":"n"} {})", {}, "not JSON"},
        DecodeCase{"InvalidUtf8", "{\"jsonrpc\":\"2.0\",\"method\":\"\xff\"}", {}, "not JSON"},
        DecodeCase{"Scalar", "42", {}, "not a JSON object"},
        DecodeCase{"WrongVersion", R"({"jsonrpc":"1.0","id":1,"method":"x"})", {}, "without \"jsonrpc\": \"2.0\""},
        DecodeCase{"MissingVersion", R"({"id":1,"result":{}})", {}, "without \"jsonrpc\": \"2.0\""},
        DecodeCase{"NumericVersion", R"({"jsonrpc":2.0,"method":"x"})", {}, "without \"jsonrpc\": \"2.0\""},
        DecodeCase{"FractionalId", R"({"jsonrpc":"2.0","id":1.5,"method":"x"})", {}, "neither a string nor an integer"},
        DecodeCase{
            "NullRequestId", R"({"jsonrpc":"2.0","id":null,"method":"x"})", {}, "neither a string nor an integer"},
        DecodeCase{
            "BooleanAnswerId", R"({"jsonrpc":"2.0","id":true,"result":{}})", {}, "neither a string nor an integer"},
        DecodeCase{"MethodNotText", R"({"jsonrpc":"2.0","method":5})", {}, "not a name"},
        DecodeCase{"EmptyMethod", R"({"jsonrpc":"2.0","method":""})", {}, "not a name"},
        DecodeCase{
            "ScalarParams", R"({"jsonrpc":"2.0","method":"x","params":"p"})", {}, "neither an object nor an array"},
        DecodeCase{"RequestAndAnswer",
                   R"({"jsonrpc":"2.0","id":1,"method":"x","result":{}})",
                   {},
                   "both a request and an answer"},
        DecodeCase{"ResultAndError",
                   R"({"jsonrpc":"2.0","id":1,"result":{},"error":{"code":1,"message":""}})",
                   {},
                   "neither a request"},
        DecodeCase{"NothingAtAll", R"({"jsonrpc":"2.0","id":1})", {}, "neither a request"},
        DecodeCase{"AnswerWithoutId", R"({"jsonrpc":"2.0","result":{}})", {}, "without an id"},
        DecodeCase{"ErrorWithoutCode", R"({"jsonrpc":"2.0","id":1,"error":{"message":"x"}})", {}, "numeric code"},
        DecodeCase{
            "ErrorWithTextCode", R"({"jsonrpc":"2.0","id":1,"error":{"code":"1","message":"x"}})", {}, "numeric code"},
        DecodeCase{"ErrorNotAnObject", R"({"jsonrpc":"2.0","id":1,"error":"bad"})", {}, "numeric code"},
        DecodeCase{"ErrorCodeOutOfRange",
                   R"({"jsonrpc":"2.0","id":1,"error":{"code":99999999999,"message":"x"}})",
                   {},
                   "out-of-range"}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// Each message goes through encode and then decode and must come back equal. Integer and string
// ids, null params, nested arguments and error data are all covered.
TEST(JsonRpcCodec, DecodesWhatItEncodes)
{
    // errorFor takes no data argument here, so errorData is set afterwards to check that it
    // survives the round trip.
    JsonRpcMessage error = JsonRpcMessage::errorFor("req-1", -32602, "bad");
    error.errorData = {{"field", "x"}};
    const std::vector<JsonRpcMessage> messages = {
        JsonRpcMessage::request(7, "tools/call", {{"name", "echo"}, {"arguments", {{"text", "hé\n"}}}}),
        JsonRpcMessage::notification("notifications/initialized", nullptr),
        JsonRpcMessage::resultFor("abc", {{"tools", json::array()}}),
        error,
    };
    for (const JsonRpcMessage& m : messages) {
        const QByteArray wire = JsonRpcCodec::encode(m);
        // The text argument holds a raw newline, which must come out escaped so the whole message
        // stays on one line.
        EXPECT_FALSE(wire.contains('\n')) << wire.toStdString();
        const auto decoded = JsonRpcCodec::decode(wire);
        ASSERT_EQ(decoded.messages.size(), 1u) << wire.toStdString();
        // Comparing whole messages also compares id types (7 against "abc"), params, results and
        // error fields.
        EXPECT_EQ(decoded.messages.front(), m) << wire.toStdString();
    }
}

// A byte that is not valid UTF-8 inside a std::string must not make encode throw, and its output
// must still decode as one message.
TEST(JsonRpcCodec, EncodingTextThatIsNotUtf8DoesNotThrow)
{
    const QByteArray wire = JsonRpcCodec::encode(JsonRpcMessage::notification("n", {{"text", std::string("a\xff")}}));
    EXPECT_EQ(JsonRpcCodec::decode(wire).messages.size(), 1u);
}

TEST(JsonRpcCodec, RefusesDeepNestingBeforeParsing)
{
    // 100000 opening then 100000 closing brackets is well-formed JSON, so only a depth check made
    // before parsing can refuse it with the expected problem.
    const QByteArray deep = QByteArray(100000, '[') + QByteArray(100000, ']');
    const auto decoded = JsonRpcCodec::decode(deep);
    EXPECT_TRUE(decoded.messages.empty());
    ASSERT_EQ(decoded.problems.size(), 1);
    EXPECT_TRUE(decoded.problems.first().contains(QLatin1String("nested too deeply")));
    // Brackets inside strings are text, not nesting.
    const QByteArray text = R"({"jsonrpc":"2.0","method":"n","params":{"t":")" + QByteArray(1000, '[') + R"("}})";
    EXPECT_EQ(JsonRpcCodec::decode(text).messages.size(), 1u);
}

TEST(JsonRpcCodec, MessagesOverSixteenMegabytesAreRefusedUnread)
{
    QByteArray big = R"({"jsonrpc":"2.0","method":"n","params":{"t":")";
    // 3 is the length of the closing `"}}`, so prefix plus filler plus 3 equals maxMessageBytes
    // exactly, the largest size still decoded.
    big += QByteArray(JsonRpcCodec::maxMessageBytes - big.size() - 3, 'x');
    big += R"("}})";
    ASSERT_EQ(big.size(), JsonRpcCodec::maxMessageBytes);
    EXPECT_EQ(JsonRpcCodec::decode(big).messages.size(), 1u);
    // One more filler byte before the last three characters gives well-formed JSON one byte over
    // the limit, so only the size check refuses it.
    big.insert(big.size() - 3, 'x');
    const auto decoded = JsonRpcCodec::decode(big);
    EXPECT_TRUE(decoded.tooLarge);
    EXPECT_TRUE(decoded.messages.empty());
    // The refusal leaves exactly this one problem and no parsed message.
    EXPECT_EQ(decoded.problems, QStringList{QStringLiteral("The tool server sent a message larger than 16 MB.")});
}

}  // namespace
}  // namespace quorvel
