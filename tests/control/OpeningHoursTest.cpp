#include "control/OpeningHours.h"
#include "platform/base/ZoneRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <cstdio>

namespace {

// "2026-12-18 17:59:54" on the zone's clocks (a time that exists once) to UTC seconds.
std::int64_t At(const char* local, const ZoneRules& zone)
{
    int year, month, day, hour, minute, second;
    EXPECT_EQ(std::sscanf(local, "%d-%d-%d %d:%d:%d", &year, &month, &day, &hour, &minute, &second), 6) << local;
    const auto days = std::chrono::sys_days(std::chrono::year(year) / month / day).time_since_epoch().count();
    return LocalToUtc(std::int64_t(days) * 86400 + hour * 3600 + minute * 60 + second, zone);
}

struct Case {
    const char* zone;
    const char* hours;
    const char* closed;
    const char* at;          // on the zone's clocks
    bool open;
    const char* nextChange;  // nullptr: none
};

// In the test's name: the zone and the time, without blanks.
void PrintTo(const Case& c, std::ostream* os)
{
    std::string at = c.at;
    std::replace(at.begin(), at.end(), ' ', 'T');
    *os << c.zone << "@" << at;
}

class OpeningHoursCases : public testing::TestWithParam<Case> {};

TEST_P(OpeningHoursCases, OpenAndNextChange)
{
    const Case& c = GetParam();
    const auto zone = NamedZone(c.zone);
    ASSERT_TRUE(zone) << c.zone << " is not in the time zone database";
    std::string error;
    const auto ranges = ParseHours(c.hours, error);
    const auto closed = ParseClosedDates(c.closed, error);
    ASSERT_TRUE(ranges && closed) << error;
    const OpenState state = OpenStateAt(OpeningHours{*ranges, *closed}, At(c.at, *zone), *zone);
    EXPECT_EQ(state.open, c.open);
    EXPECT_EQ(state.nextChange ? IsoLocal(*state.nextChange, *zone) : "none", c.nextChange ? c.nextChange : "none");
}

// 2026-12-18 is a Friday.
INSTANTIATE_TEST_SUITE_P(
    Schedules, OpeningHoursCases,
    testing::Values(
        Case{"Europe/Berlin", "mon-fri 09:00-18:00", "", "2026-12-18 17:59:54", true, "2026-12-18T18:00:00+01:00"},
        Case{"Europe/Berlin", "mon-fri 09:00-18:00", "", "2026-12-18 18:00:00", false, "2026-12-21T09:00:00+01:00"},
        Case{"Europe/Berlin", "mon-fri 09:00-18:00; sat 10:00-16:00", "", "2026-12-18 20:00:00", false,
             "2026-12-19T10:00:00+01:00"},
        Case{"Europe/Berlin", "sat 10:00-12:00,13:00-16:00", "", "2026-12-19 12:30:00", false, "2026-12-19T13:00:00+01:00"},
        Case{"Europe/Berlin", "sat 10:00-12:00 13:00-16:00", "", "2026-12-19 11:00:00", true, "2026-12-19T12:00:00+01:00"},
        // Across midnight: Friday's range runs into Saturday.
        Case{"Europe/Berlin", "fri 20:00-02:00", "", "2026-12-19 01:00:00", true, "2026-12-19T02:00:00+01:00"},
        Case{"Europe/Berlin", "fri 20:00-02:00", "", "2026-12-18 19:00:00", false, "2026-12-18T20:00:00+01:00"},
        // Ranges that meet are one opening.
        Case{"Europe/Berlin", "fri 20:00-24:00; sat 00:00-03:00", "", "2026-12-18 23:00:00", true,
             "2026-12-19T03:00:00+01:00"},
        // A closed date closes the ranges that start on it, not those of the day before.
        Case{"Europe/Berlin", "mon-fri 09:00-18:00", "2026-12-21", "2026-12-18 18:00:00", false, "2026-12-22T09:00:00+01:00"},
        Case{"Europe/Berlin", "thu 20:00-02:00", "2026-12-25", "2026-12-25 01:00:00", true, "2026-12-25T02:00:00+01:00"},
        Case{"Europe/Berlin", "mon-fri 09:00-18:00", "2026-12-24,2026-12-25", "2026-12-24 10:00:00", false,
             "2026-12-28T09:00:00+01:00"},
        // Closed dates beyond a week away from the next opening.
        Case{"Europe/Berlin", "mon 09:00-10:00", "2026-12-21,2026-12-28", "2026-12-18 12:00:00", false,
             "2027-01-04T09:00:00+01:00"},
        // Spring forward: 02:30 does not exist, the range opens at the first time after the gap.
        Case{"Europe/Berlin", "sun 02:30-05:00", "", "2026-03-28 12:00:00", false, "2026-03-29T03:00:00+02:00"},
        Case{"America/New_York", "sun 02:15-03:30", "", "2026-03-07 12:00:00", false, "2026-03-08T03:00:00-04:00"},
        // Fall back: 02:30 comes twice, the range opens at the first.
        Case{"Europe/Berlin", "sun 02:30-04:00", "", "2026-10-24 12:00:00", false, "2026-10-25T02:30:00+02:00"},
        Case{"Europe/Berlin", "sun 02:30-04:00", "", "2026-10-25 03:30:00", true, "2026-10-25T04:00:00+01:00"},
        Case{"America/New_York", "sun 01:30-02:00", "", "2026-10-31 12:00:00", false, "2026-11-01T01:30:00-04:00"},
        // Closed dates without hours: those days closed from midnight to midnight, the others
        // open all day; days in a row are one closing.
        Case{"Europe/Berlin", "", "2026-12-24", "2026-12-23 23:59:59", true, "2026-12-24T00:00:00+01:00"},
        Case{"Europe/Berlin", "", "2026-12-24", "2026-12-24 00:00:00", false, "2026-12-25T00:00:00+01:00"},
        Case{"Europe/Berlin", "", "2026-12-24,2026-12-25", "2026-12-24 12:00:00", false, "2026-12-26T00:00:00+01:00"},
        Case{"Europe/Berlin", "", "2026-12-24", "2026-12-25 00:00:00", true, nullptr},
        Case{"Europe/Berlin", "", "2027-06-01", "2026-12-18 12:00:00", true, "2027-06-01T00:00:00+02:00"},
        // The day of the change to summer time has 23 hours.
        Case{"Europe/Berlin", "", "2026-03-29", "2026-03-29 12:00:00", false, "2026-03-30T00:00:00+02:00"},
        // Always open: no hours, or every hour of every day.
        Case{"Europe/Berlin", "", "", "2026-12-18 12:00:00", true, nullptr},
        Case{"Europe/Berlin", "mon-sun 00:00-24:00", "", "2026-12-18 12:00:00", true, nullptr}));

TEST(OpeningHours, BadSchedulesNameThePart)
{
    const struct {
        const char* hours;
        const char* named;
    } cases[] = {
        {"xyz 09:00-18:00", "\"xyz 09:00-18:00\""},
        {"mon-fri 9:00-18:00", "\"9:00-18:00\""},
        {"mon 09:00-25:00; tue 10:00-11:00", "\"mon 09:00-25:00\""},
        {"mon 10:00-10:00", "\"10:00-10:00\" is empty"},
        {"09:00-18:00", "\"09:00-18:00\""},
        {"sat 10:00-12:00; sun", "\"sun\""},
        {"mon 24:00-02:00", "\"24:00-02:00\""},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseHours(c.hours, error)) << c.hours;
        EXPECT_NE(error.find(c.named), std::string::npos) << c.hours << " -> " << error;
        EXPECT_EQ(error.rfind("--hours: ", 0), 0u) << error;
    }
    for (const char* closed : {"2026-02-30", "2026-12-1", "24.12.2026", "2026-12-24,x"}) {
        std::string error;
        EXPECT_FALSE(ParseClosedDates(closed, error)) << closed;
        EXPECT_EQ(error.rfind("--closed: ", 0), 0u) << error;
    }
}

}  // namespace
