// Service data nested absurdly deep is refused as that place's decoding error
// before any value is built; the JSON library would overflow the stack
// copying or destroying such a value.
#include "client/AudioTranscriptionResult.h"
#include "client/JSONResponseErrorDecoder.h"
#include "client/ModelResponseEventsStreamInterpreter.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// 100000 levels of nesting, which every decoder here must refuse.
constexpr int kLevels = 100000;

// Opens and closes that many arrays. For example, nested(3) gives "[[[]]]".
QByteArray nested(int levels)
{
    return QByteArray(levels, '[') + QByteArray(levels, ']');
}

TEST(NestingLimit, DeepStreamEventsEndTheStreamWithADecodingError)
{
    // The deep value is placed in an unknown type, in a frequent delta, and inside the response of
    // a completed event. Each case is tried with an event line and without one.
    const QByteArray deep = nested(kLevels);
    const struct {
        QByteArray type;
        QByteArray members;  // after "type"
    } cases[] = {
        {"response.brand_new_event", R"("extra":)" + deep + R"(,"sequence_number":1)"},
        {"response.output_text.delta",
         R"("item_id":"m","output_index":0,"content_index":0,"delta":"Hi","x":)" + deep + R"(,"sequence_number":1)"},
        {"response.completed", R"("response":{"output":)" + deep + R"(},"sequence_number":1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.constData());
        for (const bool withEventLine : {true, false}) {
            // For example, "response.completed" with an event line gives "event:
            // response.completed\ndata:
            // {"type":"response.completed","response":{"output":[[...]]},"sequence_number":1}\n\n".
            const QByteArray body = (withEventLine ? "event: " + c.type + "\n" : QByteArray()) + R"(data: {"type":")" +
                                    c.type + "\"," + c.members + "}\n\n";
            ModelResponseEventsStreamInterpreter interpreter;
            std::optional<ClientError> error;
            int dispatched = 0;
            interpreter.onEventDispatched = [&](ResponseStreamEvent&&) { ++dispatched; };
            interpreter.onError = [&](ClientError&& e) { error = std::move(e); };
            interpreter.processData(body);
            interpreter.finish();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->kind(), ClientError::Kind::decoding);
            EXPECT_TRUE(error->description().contains("deeper than")) << error->description().toStdString();
            // Nothing is dispatched. Even the unknown type, which would otherwise be skipped, ends
            // in the decoding error.
            EXPECT_EQ(dispatched, 0);
        }
    }
}

TEST(NestingLimit, DeepErrorBodyIsNoErrorBody)
{
    // Neither a deep member inside an error object nor a deep top-level array is taken as an error
    // body.
    for (const QByteArray& body :
         {R"({"error":{"message":"m","type":"t","x":)" + nested(kLevels) + "}}", "[" + nested(kLevels) + "]"})
        EXPECT_FALSE(JSONResponseErrorDecoder::decodeErrorResponse(body));
    // Ordinary nesting is still read.
    EXPECT_TRUE(JSONResponseErrorDecoder::decodeErrorResponse(R"({"error":{"message":"m","type":"t","x":)" +
                                                              nested(20) + "}}"));
}

TEST(NestingLimit, DeepTranscriptionAnswerIsADecodingError)
{
    // The deep logprobs value must make decode throw a DecodingError. If decode returns instead,
    // the test fails.
    const QByteArray body = R"({"text":"hello","logprobs":)" + nested(kLevels) + "}";
    try {
        AudioTranscriptionResult::decode(body, ParsingOptions{});
        FAIL() << "decoded";
    } catch (const DecodingError& e) {
        EXPECT_TRUE(std::string(e.what()).find("deeper than") != std::string::npos) << e.what();
    }
}

}  // namespace
