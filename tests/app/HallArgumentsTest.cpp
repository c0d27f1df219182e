#include "app/HallArguments.h"
#include "remote/hall/HallMessage.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

HallOptions Words(std::vector<std::string> words, std::string at = {})
{
    HallOptions options;
    options.mqtt.url = "mqtt://127.0.0.1:1883";
    options.all = true;
    options.command = std::move(words);
    options.at = std::move(at);
    return options;
}

// What booth-hall sends is what a booth reads: each message goes through the booth's own reader.
TEST(HallArguments, CommandWordsBecomeTheMessageABoothTakes)
{
    const Instant now = *ParseIsoInstant("2026-12-16T10:00:00Z");
    struct Case {
        std::vector<std::string> words;
        const char* at;
        const char* expected;  // the message without id and sent; nullptr: refused
    } cases[] = {
        {{"play", "president"}, "+2s", R"({"at":"2026-12-16T10:00:02.000Z","command":"play","show":"president"})"},
        {{"play", "guest", "卜部長"}, "", R"({"command":"play","show":"guest","title":"卜部長"})"},
        {{"guest", "卜部長"}, "", R"({"command":"guest","title":"卜部長"})"},
        {{"repeat", "off"}, "", R"({"command":"repeat","on":false})"},
        {{"playlist", "banner:2,falling", "loop"}, "", R"({"command":"playlist","list":"banner:2,falling","loop":true})"},
        {{"font", "AR PL UKai TW", "-21", "red"}, "", R"({"color":"red","command":"font","face":"AR PL UKai TW","height":-21})"},
        {{"stop"}, "", R"({"command":"stop"})"},
        {{"play", "nosuch"}, "", nullptr},
        {{"play"}, "", nullptr},
        {{"repeat", "maybe"}, "", nullptr},
        {{"dance"}, "", nullptr},
        {{"guest", "\xf0\x9f\x98\x80"}, "", nullptr},  // no Big5 for it
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<std::string> message = HallCommandMessage(Words(c.words, c.at), "hall-1", now, error);
        if (!c.expected) {
            EXPECT_FALSE(message) << c.words[0];
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_TRUE(message) << c.words[0] << ": " << error;
        Json json = Json::parse(*message);
        EXPECT_EQ(json["id"], "hall-1");
        EXPECT_EQ(json["sent"], "2026-12-16T10:00:00.000Z");
        json.erase("id");
        json.erase("sent");
        EXPECT_EQ(json.dump(), c.expected);
    }
}

TEST(HallArguments, ACommandGoesToAllBoothsOrOne)
{
    std::string error;
    const auto parse = [&error](std::vector<std::string> args) { return ParseHallArguments(args, error); };
    const auto sent = parse({"--mqtt", "mqtt://h:1", "play", "banner", "--booth", "b2", "--at", "+2"});
    ASSERT_TRUE(sent) << error;
    EXPECT_EQ(sent->booth, "b2");
    EXPECT_EQ(sent->command, (std::vector<std::string>{"play", "banner"}));
    EXPECT_TRUE(parse({"--mqtt", "mqtt://h:1", "--json"}));
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"play", "banner", "--all"},                                          // no broker
             {"--mqtt", "mqtt://h:1", "play", "banner"},                           // to whom?
             {"--mqtt", "mqtt://h:1", "play", "banner", "--all", "--booth", "b"},  // both
             {"--mqtt", "mqtt://h:1", "--all"},                                    // no command
             {"--mqtt", "mqtt://h:1", "--json", "stop", "--all"},
             {"--mqtt", "mqtt://h:1", "stop", "--booth", "all"},
             {"--mqtt", "mqtt://h:1", "stop", "--all", "--at", "soon"},
             {"--mqtt", "http://h:1"}}) {
        EXPECT_FALSE(parse(bad)) << bad.back();
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
