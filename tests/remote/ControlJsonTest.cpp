// Commands read from JSON as every transport reads them: each command's fields, and each
// refusal naming its field.
#include "remote/ControlJson.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

// Table-driven: each text goes through ReadCommand, which returns either a Command or a
// CommandError. Accepted commands are checked through DescribeCommand, refusals by the field they
// name and a part of their message.
TEST(CommandReader, EachCommandItsFieldsAndEachRefusalNamesTheField)
{
    // The limit counts characters, not bytes: each of these takes three bytes in UTF-8, so the
    // accepted title is 192 bytes long.
    std::string title64;  // as many characters as a title or face may have
    for (int i = 0; i < 64; ++i)
        title64 += "長";
    // One more character, a single byte, is enough to pass the limit.
    const std::string title65 = title64 + "x";
    // An empty field, unlike nullptr, still means a refusal: one that blames the text as a whole,
    // as when it is malformed, not an object or nested too deep.
    struct Case {
        std::string json;
        const char* field;  // nullptr: accepted
        std::string error;  // part of the refusal, or of the accepted command's description
    };
    const Case cases[] = {
        {R"({"command": "play", "show": "president", "id": "a1"})", nullptr, "play president"},
        {R"({"command": "play", "show": "guest", "title": "卜部長"})", nullptr, "play guest \"卜部長\""},
        {R"({"command": "guest", "title": "闕市長"})", nullptr, "guest \"闕市長\""},
        {R"({"command": "font", "face": "AR PL UKai TW", "height": -21, "color": "Red"})", nullptr, "font AR PL UKai TW,-21,red"},
        {R"({"command": "repeat", "on": false})", nullptr, "repeat off"},
        {R"({"command": "stop"})", nullptr, "stop"},
        {R"({"command": "playlist", "list": "banner:2,falling", "loop": true})", nullptr, "playlist banner:2,falling (loop)"},
        {R"({"command": "status"})", nullptr, "status"},
        {R"({"command": "play", "show": "president")", "", "not well-formed JSON"},
        {R"(["play"])", "", "a command is a JSON object"},
        {R"({"show": "president"})", "command", "\"command\" is missing"},
        {R"({"command": "dance"})", "command", "unknown command \"dance\""},
        {R"({"command": 7})", "command", "\"command\" is a string"},
        {R"({"command": "play", "show": "president", "speed": 2})", "speed", "\"play\" takes no field \"speed\""},
        {R"({"command": "stop", "on": true})", "on", "\"stop\" takes no field \"on\""},
        {R"({"command": "play"})", "show", "\"play\" needs \"show\""},
        {R"({"command": "play", "show": "fireworks"})", "show", "unknown show \"fireworks\""},
        {R"({"command": "play", "show": "banner", "title": "x"})", "title", "only the guest show takes a \"title\""},
        {R"({"command": "guest", "title": "Café 😀"})", "title", "code page 950 cannot hold"},
        {R"({"command": "guest", "title": ")" + title64 + "\"}", nullptr, "guest \"" + title64 + "\""},
        {R"({"command": "guest", "title": ")" + title65 + "\"}", "title", "\"title\": the guest title is 65 characters long"},
        {R"({"command": "play", "show": "guest", "title": ")" + title65 + "\"}", "title", "is 65 characters long"},
        {R"({"command": "font", "height": -21, "color": "red", "face": ")" + title65 + "\"}", "face",
         "\"face\": the font's face name is 65 characters long"},
        {R"({"command": "repeat", "on": "yes"})", "on", "\"on\" is true or false"},
        // A NUL would cut the text where it is drawn.
        {R"({"command": "guest", "title": "卜\u0000部長"})", "title", "\"title\": the guest title holds a NUL character"},
        {R"({"command": "font", "face": "\u0000", "height": -21, "color": "red"})", "face", "holds a NUL character"},
        {R"({"command": "font", "face": "x", "height": 0, "color": "red"})", "height", "from -2000 to 2000 other than 0"},
        {R"({"command": "font", "face": "x", "height": -21.5, "color": "red"})", "height", "whole number"},
        {R"({"command": "font", "face": "x", "height": -21, "color": "mauve"})", "color", "neither a classic colour"},
        {R"({"command": "playlist", "list": "banner,fireworks"})", "list", "unknown show \"fireworks\""},
        {R"({"command": "stop", "id": 12})", "id", "\"id\" is a string"},
        {R"({"command": "stop", "id": "0123456789012345678901234567890123456789012345678901234567890123456789"})", "id", "at most 64"},
        {R"({"command": "stop", "x": [[[[[[[[[[1]]]]]]]]]]})", "", "nests deeper than 8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto read = ReadCommand(c.json);
        if (!c.field) {
            // The streamed message is evaluated only when the assertion fails, that is, when the
            // variant does hold a CommandError; otherwise std::get would throw.
            ASSERT_TRUE(std::holds_alternative<Command>(read)) << std::get<CommandError>(read).message;
            // An accepted command's description must match in full, whereas a refusal's message
            // need only contain the expected part.
            EXPECT_EQ(DescribeCommand(std::get<Command>(read)), c.error);
            continue;
        }
        // Has to be an ASSERT: the std::get calls below would throw on an accepted command. It
        // ends the whole test, so later rows are not tried.
        ASSERT_TRUE(std::holds_alternative<CommandError>(read));
        EXPECT_EQ(std::get<CommandError>(read).field, c.field);
        EXPECT_NE(std::get<CommandError>(read).message.find(c.error), std::string::npos) << std::get<CommandError>(read).message;
    }
    // The title reaches the show as Big5.
    const auto guest = ReadCommand(R"({"command": "guest", "title": "卜部長", "id": "g"})");
    // Three characters become six bytes, two each. The second byte of the first, 0x52, is also
    // ASCII "R", so these bytes cannot be treated as text one at a time.
    EXPECT_EQ(std::get<Command>(guest).title, std::optional<std::string>("\xa4\x52\xb3\xa1\xaa\xf8"));
    // The id is checked here because the description leaves it out: the first row sends "a1" and
    // is described as just "play president".
    EXPECT_EQ(std::get<Command>(guest).id, "g");
}

}  // namespace
