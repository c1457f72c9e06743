// A tool's result goes back out (to a script, later to the model) in the
// protocol's own form: what was read is what is written.
#include "tools/ToolCallResult.h"

#include <gtest/gtest.h>

using namespace quorvel;
using nlohmann::json;

TEST(ToolCallResult, WritesEveryKindOfContentBackAsItWasRead)
{
    const json wire = json::parse(R"({
      "content": [
        {"type": "text", "text": "all kinds"},
        {"type": "image", "data": "iVBORw0KGgo=", "mimeType": "image/png"},
        {"type": "audio", "data": "AAEC", "mimeType": "audio/wav"},
        {"type": "resource_link", "uri": "file:///notes.txt", "name": "notes.txt", "title": "Notes",
         "description": "mine", "mimeType": "text/plain"},
        {"type": "resource", "resource": {"uri": "file:///a.txt", "mimeType": "text/plain", "text": "A"}},
        {"type": "resource", "resource": {"uri": "file:///b.bin", "blob": "AAEC"}}
      ],
      "structuredContent": {"sum": 5},
      "isError": true})");
    QStringList problems;
    const auto result = ToolCallResult::fromJson(wire, &problems);
    ASSERT_TRUE(result);
    EXPECT_TRUE(problems.isEmpty());
    EXPECT_EQ(result->toJson(), wire);

    const auto bare = ToolCallResult::fromJson(json{{"content", json::array()}}, &problems);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->toJson(), (json{{"content", json::array()}, {"structuredContent", nullptr}, {"isError", false}}));
}
