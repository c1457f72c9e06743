// The nesting limit for JSON from outside: brackets inside texts do not
// count, and the limit is exact.
#include "models/JsonCoding.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

std::string nested(int levels)
{
    return std::string(std::size_t(levels), '[') + std::string(std::size_t(levels), ']');
}

TEST(JsonNesting, CountsOnlyStructuralBrackets)
{
    const int limit = jsoncoding::kMaxNestingDepth;
    const struct {
        std::string text;
        bool within;
    } cases[] = {
        {nested(limit), true},
        {nested(limit + 1), false},
        {"{\"a\":" + nested(limit - 1) + "}", true},
        {"{\"a\":" + nested(limit) + "}", false},
        {"\"" + std::string(1000, '[') + "\"", true},        // brackets in a text
        {"[\"\\\"[[[[\"," + nested(limit - 1) + "]", true},  // an escaped quote stays in the text
        {"[\"\\\\\"," + nested(limit) + "]", false},         // an escaped backslash ends nothing
        {std::string(100000, ']') + nested(limit), true},    // stray closers do not bank depth
        {"not json {{{", true},                              // left to the parser
    };
    for (const auto& c : cases)
        EXPECT_EQ(jsoncoding::isNestingWithinLimit(c.text), c.within) << c.text.substr(0, 80);
}

TEST(JsonNesting, ParseExternalRefusesDeepTextWithADecodingError)
{
    EXPECT_THROW(jsoncoding::parseExternal(nested(100000)), DecodingError);
    EXPECT_THROW(jsoncoding::parseExternal("{\"a\":"), DecodingError);
    EXPECT_EQ(jsoncoding::parseExternal(R"({"a":[[1]]})")["a"][0][0], 1);
    EXPECT_FALSE(jsoncoding::tryParseExternal(nested(100000)));
    EXPECT_FALSE(jsoncoding::tryParseExternal("{"));
    EXPECT_TRUE(jsoncoding::tryParseExternal<nlohmann::json>(nested(3)));
}

}  // namespace
