/*
 * Converts day numbers to and from date texts, and UTC seconds to a zone's day.
 */
#include "control/CalendarDays.h"

#include "platform/base/ZoneRules.h"

#include <chrono>
#include <cstdio>

std::optional<long> ParseDate(const std::string& text)
{
    int year = 0;
    unsigned month = 0, day = 0;
    char end = 0;
    // A leftover character fills %c and makes the count 4, so "2026-12-1x" is refused.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
        std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &end) != 3)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    // Refuses days the month does not have, such as 2026-02-30.
    if (!date.ok())
        return std::nullopt;
    return long(std::chrono::sys_days(date).time_since_epoch().count());
}

std::string DateText(long day)
{
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(day))};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(date.year()), unsigned(date.month()), unsigned(date.day()));
    return text;
}

long LocalDayAt(std::int64_t utc, const ZoneRules& zone)
{
    constexpr std::int64_t kDay = 86400;
    const std::int64_t local = utc + zone.OffsetAt(utc);
    // Division truncates toward zero, so a negative remainder takes off one more day: -1 gives 0 -
    // 1 = -1.
    return long(local / kDay - (local % kDay < 0));
}
