/*
 * Checks how a hall command is read from JSON, judged against the clock and recognised when
 * delivered twice, along with the names, topics and cycle times that booths share. A message goes
 * through ReadHallCommand, which yields either a HallCommand or a CommandError naming the field at
 * fault; JudgeHallCommand then weighs the command's sent and at instants against a given now. Most
 * tests are tables of inputs with the expected result beside each. Instants are fixed text turned
 * into values by At, so no result here depends on when the tests run.
 */
#include "remote/hall/HallMessage.h"
#include "remote/hall/InStep.h"
#include "remote/hall/IsoInstant.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace {

using namespace std::chrono_literals;

// Dereferences the parse result unchecked, so the text must be a valid instant with its zone; a
// malformed literal would be undefined behaviour rather than a failed test.
Instant At(const char* text) { return *ParseIsoInstant(text); }

TEST(IsoInstant, ReadsInstantsWithTheirZoneAndRefusesTheRest)
{
    // Results are compared in UTC with three decimals. 00:59:58.250+01:00 goes back an hour into
    // the previous day, 18:29:58-05:30 goes forward five and a half hours to 23:59:58, and the
    // fourth decimal of .1234 is not kept. 29 February is read in 2024 and refused in 2026, which
    // is no leap year.
    struct Case {
        const char* text;
        const char* utc;  // nullptr: refused
    } cases[] = {
        {"2026-12-16T23:59:58Z", "2026-12-16T23:59:58.000Z"},
        {"2026-12-17T00:59:58.250+01:00", "2026-12-16T23:59:58.250Z"},
        {"2026-12-16T18:29:58.1234-05:30", "2026-12-16T23:59:58.123Z"},
        {"2024-02-29T12:00:00Z", "2024-02-29T12:00:00.000Z"},
        {"2026-12-16T23:59:58", nullptr},  // no zone
        {"2026-02-29T12:00:00Z", nullptr},
        {"2026-12-16T24:00:00Z", nullptr},
        {"2026-12-16 23:59:58Z", nullptr},
        {"2026-12-16T23:59:58.Z", nullptr},
        {"2026-12-16T23:59:58Zjunk", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<Instant> read = ParseIsoInstant(c.text);
        if (!c.utc) {
            EXPECT_FALSE(read) << c.text;
        } else {
            // Ends the test when nothing was read, since the next line dereferences the optional.
            ASSERT_TRUE(read) << c.text;
            EXPECT_EQ(IsoInstantText(*read), c.utc) << c.text;
        }
    }
}

TEST(HallMessage, ReadsTheEnvelopeAndHandsTheCoreItsCommand)
{
    const auto read = ReadHallCommand(
        R"({"command":"play","show":"president","id":"a1","sent":"2026-12-16T10:00:00Z","at":"2026-12-16T10:00:02.500Z"})");
    // The streamed std::get runs just when the assertion fails, when the variant holds the error;
    // on a HallCommand it would throw.
    ASSERT_TRUE(std::holds_alternative<HallCommand>(read)) << std::get<CommandError>(read).message;
    const HallCommand& command = std::get<HallCommand>(read);
    EXPECT_EQ(command.id, "a1");
    EXPECT_EQ(command.command.kind, Command::Kind::Play);
    EXPECT_EQ(command.command.show, ShowId::President);
    EXPECT_EQ(IsoInstantText(command.sent), "2026-12-16T10:00:00.000Z");
    ASSERT_TRUE(command.at);
    EXPECT_EQ(IsoInstantText(*command.at), "2026-12-16T10:00:02.500Z");

    // An empty field stands for a fault of the message as a whole: text that is not JSON, or JSON
    // that is not an object. Otherwise the field is the key at fault, whether it is missing,
    // empty, of the wrong type (the number 12 for at) or unknown, like when: an unknown key is
    // refused, not ignored.
    struct Refused {
        const char* json;
        const char* field;
    } refused[] = {
        {"{not json", ""},
        {R"(["play"])", ""},
        {R"({"command":"stop","sent":"2026-12-16T10:00:00Z"})", "id"},
        {R"({"command":"stop","id":"","sent":"2026-12-16T10:00:00Z"})", "id"},
        {R"({"command":"stop","id":"a"})", "sent"},
        {R"({"command":"stop","id":"a","sent":"yesterday"})", "sent"},
        {R"({"command":"stop","id":"a","sent":"2026-12-16T10:00:00Z","at":12})", "at"},
        {R"({"command":"play","show":"nosuch","id":"a","sent":"2026-12-16T10:00:00Z"})", "show"},
        {R"({"command":"stop","id":"a","sent":"2026-12-16T10:00:00Z","when":1})", "when"},
    };
    for (const Refused& r : refused) {
        const auto result = ReadHallCommand(r.json);
        ASSERT_TRUE(std::holds_alternative<CommandError>(result)) << r.json;
        EXPECT_EQ(std::get<CommandError>(result).field, r.field) << r.json;
    }
    // One message that nests 400,000 deep (800 KB) is refused, as any reader of it would have to
    // recurse that deep to write it back; within the size of a command it is refused for its
    // depth.
    const std::string deep = R"({"command":"play","id":"a","sent":"2026-12-16T10:00:00Z","show":)" +
                             std::string(400000, '[') + std::string(400000, ']') + "}";
    // This text breaks both bounds, and the error is the one about size, so the size has to be
    // judged ahead of the depth.
    const auto huge = ReadHallCommand(deep);
    ASSERT_TRUE(std::holds_alternative<CommandError>(huge));
    EXPECT_EQ(std::get<CommandError>(huge).message, "the message is over 8192 bytes");
    // 3,000 brackets each way come to a little over 6,000 bytes, under the 8,192 allowed, so the
    // depth alone is left to refuse it.
    const std::string nested = R"({"command":"play","id":"a","sent":"2026-12-16T10:00:00Z","show":)" +
                               std::string(3000, '[') + std::string(3000, ']') + "}";
    const auto tooDeep = ReadHallCommand(nested);
    ASSERT_TRUE(std::holds_alternative<CommandError>(tooDeep));
    EXPECT_EQ(std::get<CommandError>(tooDeep).message, "the message nests deeper than 8");
}

// The bounds' edges: the envelope's object and seven arrays inside it are read (and refused only
// as a show), eight are not; a command larger than 8 KiB is refused however shallow.
TEST(HallMessage, TheBoundsAreExact)
{
    // The object is left open here; each case below adds its own command and the closing brace.
    const std::string envelope = R"({"id":"edge","sent":"2026-12-16T10:00:00Z",)";
    const auto shallow = ReadHallCommand(envelope + R"("command":"play","show":[[[[[[["clock"]]]]]]]})");
    ASSERT_TRUE(std::holds_alternative<CommandError>(shallow));
    // An error about show, not about nesting, proves that the message passed the depth bound and
    // was read as a command.
    EXPECT_EQ(std::get<CommandError>(shallow).field, "show");
    const auto nested = ReadHallCommand(envelope + R"("command":"play","show":[[[[[[[["clock"]]]]]]]]})");
    ASSERT_TRUE(std::holds_alternative<CommandError>(nested));
    EXPECT_EQ(std::get<CommandError>(nested).message, "the message nests deeper than 8");
    const auto large = ReadHallCommand(envelope + R"("command":"guest","title":")" + std::string(9000, 'x') + "\"}");
    ASSERT_TRUE(std::holds_alternative<CommandError>(large));
    EXPECT_EQ(std::get<CommandError>(large).message, "the message is over 8192 bytes");
}

TEST(HallMessage, NothingQueuedOrLateIsPlayedLate)
{
    const Instant now = At("2026-12-16T10:00:00Z");
    // A null at leaves the command without an instant, to be judged by its sent time alone.
    auto command = [](const char* sent, const char* at) {
        HallCommand hall;
        hall.sent = At(sent);
        if (at)
            hall.at = At(at);
        return hall;
    };
    // Sent times are allowed 10 s either side of now, the tenth second included: 11 s ahead is
    // SentAhead. An instant still to come rescues a command sent 20 s ago, but not one sent 30 s
    // ahead, whose clock cannot be relied on. An instant 1.5 s past is still At while one 5 s past
    // is AtPassed, and one a day and a second ahead is AtTooFar.
    struct Case {
        HallCommand command;
        HallVerdict verdict;
    } cases[] = {
        {command("2026-12-16T09:59:59Z", nullptr), HallVerdict::Now},
        {command("2026-12-16T09:59:50Z", nullptr), HallVerdict::Now},  // 10 s: not yet stale
        {command("2026-12-16T09:59:40Z", nullptr), HallVerdict::Stale},
        {command("2026-12-16T09:59:40Z", "2026-12-16T10:00:02Z"), HallVerdict::At},  // an instant ahead is never stale
        {command("2026-12-16T09:59:55Z", "2026-12-16T09:59:58.500Z"), HallVerdict::At},  // 1.5 s late: at once
        {command("2026-12-16T09:59:50Z", "2026-12-16T09:59:55Z"), HallVerdict::AtPassed},
        {command("2026-12-16T09:59:59Z", "2026-12-17T10:00:01Z"), HallVerdict::AtTooFar},
        // A sender whose clock runs ahead of the booth's.
        {command("2026-12-16T10:00:10Z", nullptr), HallVerdict::Now},  // 10 s ahead: the clocks may yet agree
        {command("2026-12-16T10:00:11Z", nullptr), HallVerdict::SentAhead},
        {command("2026-12-16T10:00:30Z", "2026-12-16T10:00:32Z"), HallVerdict::SentAhead},
    };
    for (const Case& c : cases) {
        const HallJudgement judgement = JudgeHallCommand(c.command, now);
        EXPECT_EQ(judgement.verdict, c.verdict) << IsoInstantText(c.command.sent);
        // A reason is given exactly when the command is not to be carried out; Now and At leave it
        // empty.
        EXPECT_EQ(judgement.why.empty(), c.verdict == HallVerdict::Now || c.verdict == HallVerdict::At);
        if (c.verdict == HallVerdict::SentAhead) {
            EXPECT_NE(judgement.why.find("the clocks differ"), std::string::npos) << judgement.why;
        }
    }
}

TEST(HallMessage, ASecondDeliveryIsNoticedUntilManyOthersCame)
{
    // Seen both asks and records: the first call with an id answers false and remembers it, so the
    // next answers true.
    RecentIds ids;
    EXPECT_FALSE(ids.Seen("a"));
    EXPECT_TRUE(ids.Seen("a"));
    // With "a" these fill the memory exactly, so "a" is still known. Being seen again does not
    // renew its place: the one further id below pushes out "a", not "other-0".
    for (std::size_t i = 0; i < RecentIds::kRemembered - 1; ++i)
        ids.Seen("other-" + std::to_string(i));
    EXPECT_TRUE(ids.Seen("a"));
    ids.Seen("one-more");
    EXPECT_FALSE(ids.Seen("a")) << "the oldest id is forgotten past the limit";
}

TEST(HallMessage, BoothIdsPrefixesTopicsAndTimesAhead)
{
    std::string error;
    for (const char* good : {"b1", "hall-3.east_wing", "A"})
        EXPECT_TRUE(CheckBoothId(good, error)) << good;
    // The word all takes the booth's place in the topics for every booth, so no booth may bear it.
    // A slash would add a topic level, and + and # are MQTT wildcards. Unlike a group's name, a
    // booth's id may not hold "ü".
    for (const char* bad : {"", "all", "b/1", "b+", "b#", "b 1", "bü"})
        EXPECT_FALSE(CheckBoothId(bad, error)) << bad;
    EXPECT_TRUE(CheckTopicPrefix("booth", error));
    EXPECT_TRUE(CheckTopicPrefix("expo/hall-2", error));
    // A prefix may have several levels, but none of them empty: hence no slash at either end and
    // no two together.
    for (const char* bad : {"", "/booth", "booth/", "a//b", "booth/+", "booth/#"})
        EXPECT_FALSE(CheckTopicPrefix(bad, error)) << bad;

    const HallTopics topics{"expo/hall"};
    EXPECT_EQ(topics.Status("b1"), "expo/hall/b1/status");
    EXPECT_EQ(topics.AllCommands(), "expo/hall/all/command");
    EXPECT_EQ(topics.BoothOfStatus("expo/hall/b1/status"), "b1");
    // The booth is found just when the prefix, a single level and the final status all match;
    // another ending, an extra level or another prefix gives an empty string.
    EXPECT_EQ(topics.BoothOfStatus("expo/hall/b1/event"), "");
    EXPECT_EQ(topics.BoothOfStatus("expo/hall/x/b1/status"), "");
    EXPECT_EQ(topics.BoothOfStatus("booth/b1/status"), "");

    const Instant now = At("2026-12-16T10:00:00Z");
    // A leading plus counts seconds from now, with decimals and with or without the s; without the
    // plus the text must be a full instant. +86401 is one second more than a day and is refused.
    EXPECT_EQ(ParseHallAt("+2s", now), now + 2s);
    EXPECT_EQ(ParseHallAt("+0.5", now), now + 500ms);
    EXPECT_EQ(ParseHallAt("2026-12-16T10:00:05Z", now), now + 5s);
    for (const char* bad : {"+", "+s", "+1.2.3", "+86401", "2s", "+-1"})
        EXPECT_FALSE(ParseHallAt(bad, now)) << bad;
}

// Cycles of 3 s from 10:00:00: a cycle ending before its instant waits for it, one that overran
// it by less than the grace starts at once, one that overran it further waits for the next.
TEST(HallMessage, GroupNamesAreTopicLevelsAndTheirTopicsAreTheirOwn)
{
    // The name is a std::string so that the case with a NUL inside keeps its three bytes; read as
    // a C string it would end after "a" and pass for a good name.
    struct Case {
        std::string name;
        bool good;
    } cases[] = {
        {"east", true},
        {"floor-2.hall_A", true},
        {"東廳", true},          // UTF-8 is a topic's text
        {std::string(64, 'g'), true},
        {"", false},
        {std::string(65, 'g'), false},
        {"a+b", false},          // a wildcard would reach every group
        {"a#", false},
        {"a/b", false},          // another level
        {"a,b", false},          // the separator of a list of groups
        {"a b", false},
        {"a\tb", false},
        {std::string("a\0b", 3), false},
        {"a\x7f", false},
        {"\xe6\x9d", false},      // UTF-8 cut short
        {"\xc0\xaf", false},      // an overlong '/'
        {"\xed\xa0\x80", false},  // a surrogate
    };
    for (const Case& c : cases) {
        // A new string for each name, so that the text of one refusal cannot be taken for an error
        // about the next.
        std::string error;
        EXPECT_EQ(CheckGroupName(c.name, error), c.good) << c.name;
        EXPECT_EQ(error.empty(), c.good) << c.name;
    }
    const HallTopics topics{"expo/hall"};
    EXPECT_EQ(topics.GroupCommands("east"), "expo/hall/group/east/command");
    EXPECT_EQ(topics.GroupSettings("east"), "expo/hall/group/east/settings");
    EXPECT_EQ(topics.AllSettings(), "expo/hall/all/settings");
    EXPECT_EQ(topics.Settings("b1"), "expo/hall/b1/settings");
    // The last level is compared whole, so play does not match play-ack, and a group's topic, with
    // two levels before the ending, belongs to no booth.
    EXPECT_EQ(topics.BoothOf("expo/hall/b1/play", "play"), "b1");
    EXPECT_EQ(topics.BoothOf("expo/hall/group/east/play", "play"), "") << "not one booth's";
    EXPECT_EQ(topics.BoothOf("expo/hall/b1/play-ack", "play"), "");
}

TEST(InStep, EachCycleStartsAtTheAnchorPlusWholeCycles)
{
    const Instant anchor = At("2026-12-16T10:00:00Z");
    // With a grace of 17 ms, 10:00:30.010 is 10 ms past the tenth cycle's end and starts at once,
    // at its own time and not at the boundary. 10:00:30.500 is 500 ms past it and waits for
    // 10:00:33.
    struct Case {
        const char* now;
        const char* start;
    } cases[] = {
        {"2026-12-16T10:00:02.900Z", "2026-12-16T10:00:03.000Z"},
        {"2026-12-16T10:00:29.990Z", "2026-12-16T10:00:30.000Z"},
        {"2026-12-16T10:00:30.010Z", "2026-12-16T10:00:30.010Z"},
        {"2026-12-16T10:00:30.500Z", "2026-12-16T10:00:33.000Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsoInstantText(NextCycleStart(anchor, 3000ms, At(c.now), 17ms)), c.start) << c.now;
    // The banner's cycle, 6 cells of 37 frames at 60 Hz, with 5 % to spare.
    EXPECT_EQ(InStepCycleLength(ShowId::Banner), 3885ms);
    // For the banner, 6 times 37 is 222 frames, 3.7 s at 60 Hz, and 5 % more makes 3885 ms. The
    // clock's length is zero.
    EXPECT_EQ(InStepCycleLength(ShowId::Clock), 0ms);
}

}  // namespace
