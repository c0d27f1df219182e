// Outside JSON bounded before it is parsed: size and nesting, counted without recursion, with
// brackets inside strings not counted.
#include "remote/BoundedJson.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Nested(int depth, const std::string& inner = "1")
{
    return std::string(std::size_t(depth), '[') + inner + std::string(std::size_t(depth), ']');
}

TEST(BoundedJson, CountsNestingOutsideStringsOnly)
{
    struct Case {
        std::string text;
        int nesting;
    } cases[] = {
        {"1", 0},
        {"{}", 1},
        {R"({"a":[{"b":[]}]})", 4},
        {R"({"a":"[[[[[[[[[[[[{{{{"})", 1},
        {R"({"a":"\"[[[["})", 1},          // an escaped quote does not end the string
        {R"({"a":"\\",  "b":[[1]]})", 3},  // an escaped backslash does
        {"]]]]][", 1},                     // stray closers never go below nothing
        {Nested(8), 8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JsonNesting(c.text, 100), c.nesting) << c.text;
    // The scan stops once past the bound: a text nesting 400,000 deep is not walked to its end.
    EXPECT_EQ(JsonNesting(Nested(400000), 8), 9);
}

TEST(BoundedJson, RefusesDeepAndLargeTextsBeforeParsingThem)
{
    std::string error;
    EXPECT_TRUE(ParseBoundedJson(Nested(8), kCommandJsonLimits, "the command", error)) << error;
    EXPECT_FALSE(ParseBoundedJson(Nested(9), kCommandJsonLimits, "the command", error));
    EXPECT_EQ(error, "the command nests deeper than 8");
    // 800 KB nesting 400,000 deep, as one message from a broker may be: refused for its size,
    // and, allowed any size, for its depth; never parsed, never written back.
    const std::string deep = R"({"command":"play","show":)" + Nested(400000, "\"x\"") + "}";
    EXPECT_FALSE(ParseBoundedJson(deep, kCommandJsonLimits, "the command", error));
    EXPECT_EQ(error, "the command is over 8192 bytes");
    EXPECT_FALSE(ParseBoundedJson(deep, JsonLimits{deep.size(), 8}, "the status", error));
    EXPECT_EQ(error, "the status nests deeper than 8");

    EXPECT_FALSE(ParseBoundedJson(R"({"a": )", kCommandJsonLimits, "the command", error));
    EXPECT_EQ(error, "the command is not well-formed JSON");
    EXPECT_FALSE(ParseBoundedJson(std::string(8193, ' '), kCommandJsonLimits, "the command", error));
    EXPECT_TRUE(ParseBoundedJson(std::string(8190, ' ') + "{}", kCommandJsonLimits, "the command", error));
}

}  // namespace
