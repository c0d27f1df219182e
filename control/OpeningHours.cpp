/*
 * Reads weekly opening hours and closed dates from text, writes them back as text, and works out
 * from them whether an instant falls in an opening and when that changes next. The parsers turn
 * text into day bits, minutes after midnight and day numbers, and give nothing plus an error line
 * when a part cannot be read. For a question about an instant, the ranges are laid out over a run
 * of local days, converted to UTC, merged, and searched for the first opening that has not ended.
 * Nothing is remembered between calls, so each answer depends only on the hours, the instant and
 * the zone passed in.
 */
#include "control/OpeningHours.h"

#include "control/CalendarDays.h"

#include "platform/base/ZoneRules.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <sstream>

namespace {

constexpr const char* kDayNames[] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr std::int64_t kDay = 86400;

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    // A text of blanks alone must return here: substr from npos would throw.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Pieces are trimmed and empty ones dropped, so doubled or trailing separators do no harm:
// "09:00-12:00, 13:00-16:00" split at comma and blank gives two pieces, not three.
std::vector<std::string> Split(const std::string& text, const std::string& separators)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find_first_of(separators, start);
        const std::string piece = Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (!piece.empty())
            pieces.push_back(piece);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return pieces;
}

std::optional<int> DayIndex(const std::string& name)
{
    for (int i = 0; i < 7; ++i)
        if (name == kDayNames[i])
            return i;
    return std::nullopt;
}

// "mon", "mon-fri", "fri-mon", "mon,wed,fri-sun" to day bits.
std::optional<unsigned> ParseDays(const std::string& text, std::string& error)
{
    unsigned days = 0;
    for (const std::string& piece : Split(text, ",")) {
        const std::size_t dash = piece.find('-');
        const auto first = DayIndex(piece.substr(0, dash));
        const auto last = dash == std::string::npos ? first : DayIndex(piece.substr(dash + 1));
        if (!first || !last) {
            error = "\"" + piece + "\" is not a day or span of days (mon, tue, wed, thu, fri, sat, sun; mon-fri)";
            return std::nullopt;
        }
        // The span is walked round the week and tested after its bit is set, so it may cross
        // Sunday and a single day works too: "fri-mon" visits 4, 5, 6, 0 and gives 0x71.
        for (int day = *first;; day = (day + 1) % 7) {
            days |= 1u << day;
            if (day == *last)
                break;
        }
    }
    if (days == 0)
        error = "no days";
    return days ? std::optional(days) : std::nullopt;
}

// "09:30" to minutes after midnight; up to 24:00 when `end`.
std::optional<int> ParseClock(const std::string& text, bool end)
{
    if (text.size() != 5 || text[2] != ':' || !std::isdigit((unsigned char)text[0]) || !std::isdigit((unsigned char)text[1]) ||
        !std::isdigit((unsigned char)text[3]) || !std::isdigit((unsigned char)text[4]))
        return std::nullopt;
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    // 24:00 is accepted only as an end, where it becomes 1440; a start reaches 23:59, or 1439, at
    // most.
    if (minutes > 59 || hours > 24 || (hours == 24 && (minutes != 0 || !end)))
        return std::nullopt;
    return hours * 60 + minutes;
}

std::string Clock(int minutes)
{
    char text[24];
    std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return text;
}

// 0 Monday ... 6 Sunday.
int WeekdayOf(std::int64_t days)
{
    // iso_encoding counts Monday as 1 to Sunday as 7, so one is taken off to match the day bits.
    // Day 0, a Thursday, gives 3.
    return int(std::chrono::weekday(std::chrono::sys_days(std::chrono::days(days))).iso_encoding()) - 1;
}

// Division rounding down, where C++ rounds toward zero: -1 by 86400 gives -1, not 0, so an instant
// before 1970 falls in the right day.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

struct Interval {
    std::int64_t start, end;  // UTC seconds, end excluded
};

// The openings of the local days [first, last], in UTC, sorted and merged where they meet.
std::vector<Interval> Openings(const OpeningHours& hours, std::int64_t first, std::int64_t last, const ZoneRules& zone)
{
    static const std::vector<OpeningHours::Range> kAllDay{{0x7F, 0, 1440}};
    const std::vector<OpeningHours::Range>& ranges = hours.ranges.empty() ? kAllDay : hours.ranges;
    std::vector<Interval> intervals;
    for (std::int64_t day = first; day <= last; ++day) {
        // A closed date removes the ranges that start on it, with their hours past midnight. With
        // "fri 20:00-02:00", closing the Friday also drops Saturday's first two hours, while
        // closing the Saturday leaves them open.
        if (std::find(hours.closed.begin(), hours.closed.end(), day) != hours.closed.end())
            continue;
        const unsigned bit = 1u << WeekdayOf(day);
        for (const OpeningHours::Range& range : ranges) {
            if (!(range.days & bit))
                continue;
            // An end at or before the start belongs to the next day: 20:00-02:00 is 1200 and 120,
            // and 120 becomes 1560.
            const int end = range.end > range.start ? range.end : range.end + 1440;
            const std::int64_t start = LocalToUtc(day * kDay + range.start * 60, zone);
            const std::int64_t stop = LocalToUtc(day * kDay + end * 60, zone);
            // Both ends are converted on their own, so a change of the zone's offset can alter a
            // range's length; one left with no length is dropped.
            if (stop > start)
                intervals.push_back({start, stop});
        }
    }
    std::sort(intervals.begin(), intervals.end(), [](const Interval& a, const Interval& b) { return a.start < b.start; });
    std::vector<Interval> merged;
    for (const Interval& interval : intervals) {
        // Meeting openings become one, so two all-day days in a row show no change at midnight.
        // The larger end is kept because a later start may lie wholly inside: 10:00-12:00 must not
        // shorten 09:00-18:00.
        if (!merged.empty() && interval.start <= merged.back().end)
            merged.back().end = std::max(merged.back().end, interval.end);
        else
            merged.push_back(interval);
    }
    return merged;
}

}  // namespace

std::optional<std::vector<OpeningHours::Range>> ParseHours(const std::string& text, std::string& error)
{
    std::vector<OpeningHours::Range> ranges;
    for (const std::string& part : Split(text, ";")) {
        // The first blank ends the days, so a list of days must be written without blanks: in
        // "mon, wed 09:00-18:00", "wed" would be read as a range and refused.
        const std::size_t blank = part.find_first_of(" \t");
        std::string why;
        const auto days = blank == std::string::npos ? std::nullopt : ParseDays(part.substr(0, blank), why);
        if (blank == std::string::npos)
            why = "give the days, then the ranges, as in \"mon-fri 09:00-18:00\"";
        std::vector<std::string> spans;
        if (days) {
            spans = Split(part.substr(blank), ", \t");
            if (spans.empty())
                why = "no range of hours";
        }
        for (const std::string& span : spans) {
            const std::size_t dash = span.find('-');
            const auto start = dash == std::string::npos ? std::nullopt : ParseClock(span.substr(0, dash), false);
            const auto end = dash == std::string::npos ? std::nullopt : ParseClock(span.substr(dash + 1), true);
            if (!start || !end) {
                why = "\"" + span + "\" is not a range of hours HH:MM-HH:MM (00:00 to 24:00)";
                break;
            }
            // Equal ends must be refused here, since Openings would take 09:00-09:00 as running a
            // full 24 hours.
            if (*start == *end) {
                why = "\"" + span + "\" is empty";
                break;
            }
            ranges.push_back({*days, *start, *end});
        }
        if (!why.empty()) {
            error = "--hours: \"" + part + "\": " + why;
            return std::nullopt;
        }
    }
    return ranges;
}

std::optional<std::vector<int>> ParseClosedDates(const std::string& text, std::string& error)
{
    std::vector<int> days;
    for (const std::string& piece : Split(text, ", \t")) {
        const std::optional<long> day = ParseDate(piece);
        if (!day) {
            error = "--closed: \"" + piece + "\" is not a date YYYY-MM-DD";
            return std::nullopt;
        }
        days.push_back(int(*day));
    }
    return days;
}

// Each range becomes a part of its own with its days listed singly, so "sat-sun 10:00-12:00" comes
// back as "sat,sun 10:00-12:00". ParseHours reads such text again, but not the wording for no
// ranges.
std::string HoursText(const std::vector<OpeningHours::Range>& ranges)
{
    if (ranges.empty())
        return "all day, every day";
    std::string text;
    for (const OpeningHours::Range& range : ranges) {
        if (!text.empty())
            text += "; ";
        std::string days;
        for (int day = 0; day < 7; ++day)
            if (range.days & (1u << day))
                days += std::string(days.empty() ? "" : ",") + kDayNames[day];
        text += days + " " + Clock(range.start) + "-" + Clock(range.end);
    }
    return text;
}

std::string ClosedDatesText(const std::vector<int>& days)
{
    std::string text;
    // Appended piece by piece: GCC 12 at -O3 warns falsely about "literal" + a temporary string.
    for (const int day : days) {
        if (!text.empty())
            text += ',';
        text += DateText(day);
    }
    return text;
}

OpenState OpenStateAt(const OpeningHours& hours, std::int64_t utc, const ZoneRules& zone)
{
    if (hours.AlwaysOpen())
        return {true, std::nullopt};
    // A range lasts at most 24 hours, so starting one day back catches every range that can still
    // be running today.
    const std::int64_t today = LocalDayAt(utc, zone);
    // A week and a day settles most schedules; closed dates and sparse weeks may need more.
    for (const std::int64_t horizon : {8, 400}) {
        // Yesterday's ranges may run into today.
        const std::vector<Interval> openings = Openings(hours, today - 1, today + horizon, zone);
        // Instants from the last day's start on may belong to ranges not counted.
        const std::int64_t known = LocalToUtc((today + horizon) * kDay, zone);
        for (const Interval& opening : openings) {
            // The end is excluded: at exactly 18:00 an opening until 18:00 is over, and the search
            // goes on to the next.
            if (opening.end <= utc)
                continue;
            const bool open = opening.start <= utc;
            const std::int64_t change = open ? opening.end : opening.start;
            // Openings are sorted and merged, so this first unfinished one decides. On a Saturday
            // noon with "mon-fri 09:00-18:00" it is Monday's, giving closed until Monday 09:00. A
            // change at or past `known` is not trusted, and the longer horizon is tried.
            if (change < known)
                return {open, change};
            if (horizon == 400)
                return {open, std::nullopt};
            break;
        }
        if (horizon == 400)
            return {false, std::nullopt};
    }
    return {false, std::nullopt};
}

std::string IsoLocal(std::int64_t utc, const ZoneRules& zone)
{
    const int offset = zone.OffsetAt(utc);
    const std::int64_t local = utc + offset;
    // Rounding down keeps `second` within 0 to 86399 even for negative local times.
    const std::int64_t day = FloorDiv(local, kDay);
    const std::int64_t second = local - day * kDay;
    // The offset's size and sign are written apart, so -12600 seconds gives 210 minutes and
    // "-03:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    char text[96];
    std::snprintf(text, sizeof text, "%sT%02d:%02d:%02d%c%02d:%02d", DateText(long(day)).c_str(), int(second / 3600),
                  int(second / 60 % 60), int(second % 60), offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
    return text;
}
