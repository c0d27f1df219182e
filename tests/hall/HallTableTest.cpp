// What booth-hall makes of the booths' statuses and answers, whatever bytes they hold.
#include "hall/CommandAnswer.h"
#include "hall/HallTable.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// A status nested `depth` arrays deep, as a retained message could hold it: 400 000 deep is
// 800 KB, 30 000 within a status's size.
std::string DeepStatus(std::size_t depth)
{
    // The two depths meet different checks. 30 000 deep is about 60 000 bytes, within the limit of
    // 65 536, so the nesting check has to catch it; 400 000 deep is stopped by its size.
    return R"({"online":true,"show":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

TEST(HallTable, OneLinePerBoothInColumns)
{
    // One booth for each way a status can go wrong, beside two ordinary ones. b8 and b9 are
    // well-formed but hold values of the wrong type: an object for online reads as "no", and a
    // show, frames or uptime of another type becomes "-" without spoiling the rest of the row.
    const std::string table = HallTableText({
        {"b1", R"({"online":true,"open":true,"show":{"name":"president","cycle":3},"guest_title":"卜部長",)"
               R"("frames":{"presented":900,"late":2},"uptime":3725})"},
        {"b2", R"({"online":false})"},
        {"b3", "garbage"},
        {"b4", R"({"online":true,"open":false,"same_id":["9f3c"],)"
               R"("hall_errors":["the broker refused the subscription to booth/b4/command: not authorized"]})"},
        {"b5", DeepStatus(30000)},
        {"b6", DeepStatus(400000)},
        {"b7", R"({"online":true,"guest_title":")" + std::string(70000, 'x') + "\"}"},
        {"b8", R"({"online":{},"open":true})"},
        {"b9", R"({"online":true,"open":{},"show":"clock","frames":[],"uptime":"1 h","same_id":{},"hall_errors":"x"})"},
    });
    // An uptime of 3725 s is 1 h, 2 min and 5 s. One entry in same_id means two booths, the other
    // and this one. Columns are padded by the cells a terminal uses: 卜部長 is 9 bytes but 6 cells
    // wide, so two spaces follow it.
    EXPECT_EQ(table,
              "BOOTH  ONLINE  OPEN  SHOW       CYCLE  GUEST   LATE  UPTIME   NOTE\n"
              "b1     yes     yes   president  3      卜部長  2     1:02:05  -\n"
              "b2     no      -     -          -      -       -     -        -\n"
              "b3     ?       -     -          -      -       -     -        unreadable: the status is not well-formed JSON\n"
              "b4     yes     no    -          -      -       -     -        2 booths have this ID; the broker refused the "
              "subscription to booth/b4/command: not authorized\n"
              "b5     ?       -     -          -      -       -     -        unreadable: the status nests deeper than 8\n"
              "b6     ?       -     -          -      -       -     -        unreadable: the status is over 65536 bytes\n"
              "b7     ?       -     -          -      -       -     -        unreadable: the status is over 65536 bytes\n"
              "b8     no      -     -          -      -       -     -        -\n"
              "b9     yes     {}    -          -      -       -     -        -\n");
}

// A booth's ID and texts come from the broker: printed as they are, control characters would
// retitle the terminal, move the cursor and forge a row of their own. They are shown escaped.
TEST(HallTable, ControlCharactersAreShownEscaped)
{
    // The booth's ID holds a raw escape byte, while the texts hold JSON escapes that become
    // control characters when parsed. Escaping therefore has to come after parsing, and before the
    // widths are measured: the ID takes 8 cells once escaped.
    const std::string table = HallTableText(
        {{"c\x1b[2J", R"({"online":true,"show":{"name":"ban\u001b[31mner"},"guest_title":"\u001b]0;PWNED\u0007\r\nFAKE"})"}});
    EXPECT_EQ(table,
              "BOOTH     ONLINE  OPEN  SHOW            CYCLE  GUEST                     LATE  UPTIME  NOTE\n"
              "c\\x1b[2J  yes     -     ban\\x1b[31mner  -      \\x1b]0;PWNED\\x07\\r\\nFAKE  -     -       -\n");
}

// The statuses as JSON: each readable one as the booth wrote it, with its booth; one that
// cannot be read is said to be so, never copied.
TEST(HallTable, StatusesAsJsonAndTheUnreadable)
{
    const std::string text = HallStatusesJson({{"b1", R"({"online":true,"same_id":["9f3c"]})"},
                                               {"b2", "garbage"},
                                               {"b3", DeepStatus(30000)},
                                               {"b4", "[1,2]"},
                                               {"b5", DeepStatus(400000)}});
    // The two deep statuses are some 860 000 bytes together, so a short result proves that neither
    // was copied into it.
    EXPECT_LT(text.size(), 1000u);
    const Json json = Json::parse(text);
    ASSERT_EQ(json.size(), 5u);
    EXPECT_EQ(json[0], Json::parse(R"({"booth":"b1","online":true,"same_id":["9f3c"]})"));
    // A null online says that the state is not known, which false would hide.
    EXPECT_EQ(json[1], Json::parse(R"({"booth":"b2","online":null,"unreadable":"the status is not well-formed JSON"})"));
    EXPECT_EQ(json[2]["unreadable"], "the status nests deeper than 8");
    EXPECT_EQ(json[3]["unreadable"], "the status is not a JSON object");
    EXPECT_EQ(json[4]["unreadable"], "the status is over 65536 bytes");
}

// An event answers the command when its id is the very string that was sent and it is an
// acceptance or an error. An id of another type, another command's id or an event without one
// gives no answer, as do bytes that cannot be parsed, however deeply they nest.
TEST(CommandAnswer, TheBoothsEventForTheCommandSent)
{
    struct Case {
        std::string event;
        const char* answer;  // nullptr: not an answer to "hall-1"
        bool accepted;
    } cases[] = {
        {R"({"event":"accepted","id":"hall-1","command":"play president","booth":"b1"})", "accepted play president", true},
        {R"({"event":"accepted","id":"hall-1","command":"play president","at":"2026-12-18T10:00:02.000Z"})",
         "accepted play president at 2026-12-18T10:00:02.000Z", true},
        {R"({"event":"error","id":"hall-1","error":"show: unknown show \"x\""})", "refused: show: unknown show \"x\"", false},
        {R"({"event":"error","id":"hall-1"})", "refused: no reason given", false},
        {R"({"event":"accepted","id":"hall-2","command":"stop"})", nullptr, false},
        {R"({"event":"show started","show":"clock"})", nullptr, false},
        {R"({"event":"accepted","id":["hall-1"]})", nullptr, false},
        {"not json", nullptr, false},
        {R"({"event":"accepted","id":"hall-1","command":)" + std::string(400000, '[') + "}", nullptr, false},
    };
    for (const Case& c : cases) {
        const std::optional<CommandAnswer> answer = ReadCommandAnswer(c.event, "hall-1");
        // Stops at the first wrong case, before the texts are compared. The event is cut to 80
        // characters because the last one is 400 000 long.
        ASSERT_EQ(answer.has_value(), c.answer != nullptr) << c.event.substr(0, 80);
        if (answer) {
            EXPECT_EQ(answer->text, c.answer);
            EXPECT_EQ(answer->accepted, c.accepted);
        }
    }
}

}  // namespace
