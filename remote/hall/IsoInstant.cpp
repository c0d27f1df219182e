/*
 * Converts between ISO 8601 text and millisecond instants in UTC. The parser checks fixed
 * positions up to the seconds, then moves an index over the optional fraction and the required
 * zone, and refuses text left over. The formatter writes UTC with three decimals, which the parser
 * reads back for four-digit years.
 */
#include "remote/hall/IsoInstant.h"

#include <cstdio>
#include <cstdlib>

namespace {

bool Digits(const std::string& text, std::size_t at, std::size_t count, int& value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

}  // namespace

std::optional<Instant> ParseIsoInstant(const std::string& text)
{
    using namespace std::chrono;
    int year, month, day, hour, minute, second;
    // The length test comes before the first direct index, so the fixed positions up to 18 are in
    // range.
    if (!Digits(text, 0, 4, year) || text.size() < 19 || text[4] != '-' || !Digits(text, 5, 2, month) || text[7] != '-' ||
        !Digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't') || !Digits(text, 11, 2, hour) ||
        text[13] != ':' || !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second))
        return std::nullopt;
    const year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)), std::chrono::day(unsigned(day))};
    // A leap second, written as 60, is refused too.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    std::size_t at = 19;
    milliseconds fraction{0};
    if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
        ++at;
        // The scale runs 100, 10, 1, 0, so digits after the third are read but add nothing: .2509
        // gives 250 ms.
        int scale = 100, digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            fraction += milliseconds((text[at] - '0') * scale);
            scale /= 10;
            ++at;
            ++digits;
        }
        if (digits == 0)
            return std::nullopt;
    }
    minutes offset{0};
    if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at] == '-' ? -1 : 1;
        int offsetHours, offsetMinutes;
        if (!Digits(text, at + 1, 2, offsetHours) || text.size() <= at + 3 || text[at + 3] != ':' ||
            !Digits(text, at + 4, 2, offsetMinutes) || offsetHours > 23 || offsetMinutes > 59)
            return std::nullopt;
        // The sign covers hours and minutes alike; the offset is subtracted below, so
        // 00:59:58+01:00 becomes 23:59:58 UTC on the day before.
        offset = sign * (hours(offsetHours) + minutes(offsetMinutes));
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != text.size())
        return std::nullopt;
    const sys_days days(date);
    return Instant(time_point_cast<milliseconds>(days) + hours(hour) + minutes(minute) + seconds(second) + fraction - offset);
}

std::string IsoInstantText(Instant instant)
{
    using namespace std::chrono;
    // Rounding down rather than towards zero keeps the time of day from going negative before
    // 1970: one millisecond before the epoch gives 1969-12-31 and 23:59:59.999.
    const sys_days days = floor<std::chrono::days>(instant);
    const year_month_day date(days);
    const milliseconds inDay = instant - days;
    const long long ms = inDay.count();
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%03lldZ", int(date.year()), unsigned(date.month()),
                  unsigned(date.day()), ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

Instant NowInstant() { return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()); }
