// Whether a successful answer's body opens like an event stream, decided
// from its first bytes however the body is cut.
#include "client/EventStreamOpening.h"

#include <gtest/gtest.h>

using namespace quorvel;
using Verdict = EventStreamOpening::Verdict;

namespace {

// A body and the verdict expected once all of it has been fed.
struct Case {
    const char* name;
    QByteArray body;
    Verdict verdict;
};

// The four known fields, a comment line or a bare field name mean an event stream, even after
// blank lines or a full byte-order mark. A leading '{' or '[' means json. A longer field name such
// as "database" or a broken mark means other. A body that is empty, only blank space, or only the
// start of a field name stays undecided.
const Case kCases[] = {
    {"DataField", "data: {\"type\":\"response.created\"}\n\n", Verdict::eventStream},
    {"EventField", "event: response.created\ndata: {}\n\n", Verdict::eventStream},
    {"IdField", "id: 7\n", Verdict::eventStream},
    {"RetryField", "retry: 3000\n\n", Verdict::eventStream},
    {"FieldWithoutColon", "data\n\n", Verdict::eventStream},
    {"FieldEndedByCr", "data\r\n", Verdict::eventStream},
    {"Comment", ": keep-alive\n\n", Verdict::eventStream},
    {"AfterBlankLines", "\r\n\n  \tdata: x\n\n", Verdict::eventStream},
    {"AfterByteOrderMark",
     "\xEF\xBB\xBF"
     "data: x\n\n",
     Verdict::eventStream},
    {"ErrorBody", "{\"error\":{\"message\":\"no\",\"type\":\"x\"}}", Verdict::json},
    {"GeminiErrorBody", "\n[{\"error\":{\"code\":400,\"message\":\"no\",\"status\":\"X\"}}]", Verdict::json},
    {"HtmlPage", "<!DOCTYPE html>\n<html><body>It works!</body></html>\n", Verdict::other},
    {"HtmlAfterBlankLines", "\n\n<html>", Verdict::other},
    {"PlainText", "Hello, this is not a model service.\n", Verdict::other},
    {"ALongerFieldName", "database: 1\n", Verdict::other},
    {"AnotherField", "foo: bar\n\n", Verdict::other},
    {"BrokenByteOrderMark",
     "\xEF\xBB"
     "data: x\n",
     Verdict::other},
    {"Empty", "", Verdict::undecided},
    {"OnlyBlankSpace", "\n\r\n  ", Verdict::undecided},
    {"StartOfAField", "dat", Verdict::undecided},
};

class Opening : public ::testing::TestWithParam<Case> {};

// The verdict must not depend on how the body is cut. So feeding it in one piece and feeding it
// one byte at a time must agree.
TEST_P(Opening, DecidesFromTheFirstBytesHoweverTheBodyIsCut)
{
    const Case& c = GetParam();
    EventStreamOpening whole;
    EXPECT_EQ(whole.feed(c.body), c.verdict) << "in one piece";
    EventStreamOpening bytewise;
    // The per-byte return values are ignored. Only verdict() after the last byte is compared.
    for (const char byte : c.body)
        bytewise.feed(QByteArrayView(&byte, 1));
    EXPECT_EQ(bytewise.verdict(), c.verdict) << "a byte at a time";
    // Once decided, what follows changes nothing.
    if (c.verdict != Verdict::undecided) {
        // Feeding "<html>" after a decision must return the same verdict.
        EXPECT_EQ(whole.feed("<html>"), c.verdict);
    }
}

// Test names come from Case::name, so each name must be a valid Google Test name with no spaces.
INSTANTIATE_TEST_SUITE_P(Bodies, Opening, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
