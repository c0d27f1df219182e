/*
 * Checks the way from the words typed for booth-hall to the JSON message it sends, in two separate
 * stages. ParseHallArguments sorts arguments into options and command words and refuses
 * combinations that do not fit; HallCommandMessage turns ready options into the message. Both give
 * an empty result and an error text on refusal. The last test turns to the booth's side and
 * applies its --group option through the option table.
 */
#include "app/HallArguments.h"
#include "app/OptionTable.h"
#include "remote/hall/HallMessage.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// Fills in the broker and the addressee by hand, so the rows below differ just in their command
// words and time.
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
    // A fixed time makes the results known texts: "+2s" comes out as 10:00:02.000Z.
    const Instant now = *ParseIsoInstant("2026-12-16T10:00:00Z");
    struct Case {
        std::vector<std::string> words;
        const char* at;
        // nlohmann::json sorts the keys of an object, so these texts list them alphabetically.
        // Values have their JSON types: off becomes false and -21 a number. An empty time leaves
        // "at" out altogether.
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
            // The string is new for each row, so the reason found here is this row's own.
            EXPECT_FALSE(error.empty());
            continue;
        }
        ASSERT_TRUE(message) << c.words[0] << ": " << error;
        Json json = Json::parse(*message);
        EXPECT_EQ(json["id"], "hall-1");
        EXPECT_EQ(json["sent"], "2026-12-16T10:00:00.000Z");
        // Checked just above and the same for all rows, so both come out before the comparison.
        json.erase("id");
        json.erase("sent");
        EXPECT_EQ(json.dump(), c.expected);
    }
}

TEST(HallArguments, ACommandGoesToAllBoothsOrOne)
{
    std::string error;
    const auto parse = [&error](std::vector<std::string> args) { return ParseHallArguments(args, error); };
    // Options may follow the command words: "play" and "banner" end up in command, the rest in
    // fields of their own. The time is accepted here without the s of "+2s".
    const auto sent = parse({"--mqtt", "mqtt://h:1", "play", "banner", "--booth", "b2", "--at", "+2"});
    ASSERT_TRUE(sent) << error;
    EXPECT_EQ(sent->booth, "b2");
    EXPECT_EQ(sent->command, (std::vector<std::string>{"play", "banner"}));
    // Without command words --json needs no addressee; together with stop it is refused below.
    EXPECT_TRUE(parse({"--mqtt", "mqtt://h:1", "--json"}));
    // "all" is refused as a booth's name: in topics of the form booth/b1/settings, booth/all
    // stands for all booths.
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

// The first word decides what may go with it. settings needs a file and an addressee and refuses a
// time; withdraw takes an addressee and refuses a file; collect needs a broker and a folder and
// refuses an addressee; report needs a folder and refuses --booth.
TEST(HallArguments, GroupsSettingsCollectorAndReportTakeTheirOwnWords)
{
    std::string error;
    const auto parse = [&error](std::vector<std::string> args) { return ParseHallArguments(args, error); };
    const auto grouped = parse({"--mqtt", "mqtt://h:1", "stop", "--group", "東廳"});
    ASSERT_TRUE(grouped) << error;
    EXPECT_EQ(grouped->group, "東廳");
    EXPECT_TRUE(parse({"--mqtt", "mqtt://h:1", "settings", "hall.conf", "--group", "east"})) << error;
    EXPECT_TRUE(parse({"--mqtt", "mqtt://h:1", "withdraw", "--booth", "b1"})) << error;
    EXPECT_TRUE(parse({"--mqtt", "mqtt://h:1", "collect", "/var/lib/hall"})) << error;
    EXPECT_TRUE(parse({"report", "/var/lib/hall", "2026-12-18..2026-12-20", "--json"})) << "a report needs no broker";
    // + and # are wildcards in MQTT topics, and a group's name is one level of a topic, so "a+b"
    // is refused. --group also excludes --all and --booth.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--mqtt", "mqtt://h:1", "stop", "--group", "a+b"},
             {"--mqtt", "mqtt://h:1", "stop", "--group", "a", "--all"},
             {"--mqtt", "mqtt://h:1", "stop", "--group", "a", "--booth", "b"},
             {"--mqtt", "mqtt://h:1", "settings", "--all"},
             {"--mqtt", "mqtt://h:1", "settings", "hall.conf"},
             {"--mqtt", "mqtt://h:1", "settings", "hall.conf", "--all", "--at", "+2"},
             {"--mqtt", "mqtt://h:1", "withdraw", "hall.conf", "--all"},
             {"--mqtt", "mqtt://h:1", "collect"},
             {"--mqtt", "mqtt://h:1", "collect", "dir", "--all"},
             {"collect", "dir"},
             {"report"},
             {"report", "dir", "--booth", "b1"}}) {
        EXPECT_FALSE(parse(bad)) << bad[bad.size() - 2] << " " << bad.back();
        EXPECT_FALSE(error.empty());
    }
}

// A booth takes groups one by one or as a list, each once; a bad name is refused.
TEST(HallArguments, ABoothsGroupsAddUp)
{
    BoothOptions options;
    // The table's entry holds the function that applies a value to the options; the test below
    // ends at once if there is no such entry, before anything is called through it.
    const OptionSpec* group = FindOption(Program::Booth, "--group");
    ASSERT_TRUE(group && group->InSettingsFile());
    std::string error;
    // The calls add to one list. The second trims the space before 東廳 and drops its east, there
    // since the first call, so three names remain in the order they first came.
    EXPECT_TRUE(group->booth(options, "east", error));
    EXPECT_TRUE(group->booth(options, "west, 東廳,east", error)) << error;
    EXPECT_EQ(options.groups, (std::vector<std::string>{"east", "west", "東廳"}));
    // One bad name fails the whole value, be it a wildcard or the empty name between two commas.
    EXPECT_FALSE(group->booth(options, "north,#", error));
    EXPECT_FALSE(group->booth(options, "north,,south", error));
}

}  // namespace
