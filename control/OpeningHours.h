#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ZoneRules;

// When the booth is open, on the local clocks: ranges of the day on days of the week, less
// the closed dates. Without ranges every day is open all day, less the closed dates, which
// are then closed from their midnight to the next.
struct OpeningHours {
    struct Range {
        unsigned days = 0;  // bit 0 Monday ... bit 6 Sunday
        int start = 0;      // minutes after midnight, 0 to 1439
        int end = 0;        // minutes after midnight, 1 to 1440; at or before `start`: the next
                            // day's (the range runs across midnight and belongs to its start's day)
        bool operator==(const Range&) const = default;
    };
    std::vector<Range> ranges;  // none: all day, every day
    std::vector<int> closed;    // days since 1970-01-01 whose ranges do not open

    bool AlwaysOpen() const { return ranges.empty() && closed.empty(); }
    bool operator==(const OpeningHours&) const = default;
};

// "mon-fri 09:00-18:00; sat 10:00-12:00,13:00-16:00; fri 20:00-02:00": parts split by ';', each
// days (a name, a span such as "mon-fri" or "fri-mon", or several split by ',') and one or more
// ranges HH:MM-HH:MM (split by ',' or blanks; the end may be 24:00). Blank: always open.
// Nothing, with `error` naming the part at fault, for a text that cannot be read.
std::optional<std::vector<OpeningHours::Range>> ParseHours(const std::string& text, std::string& error);
// "2026-12-24,2026-12-25": days since 1970-01-01; blank: none.
std::optional<std::vector<int>> ParseClosedDates(const std::string& text, std::string& error);

// The hours as the options spell them, for the status and the log.
std::string HoursText(const std::vector<OpeningHours::Range>& ranges);
std::string ClosedDatesText(const std::vector<int>& days);

struct OpenState {
    bool open = true;
    // The instant (seconds since 1970 UTC) the booth next opens or closes; none within a year
    // and more (always open, or never open again).
    std::optional<std::int64_t> nextChange;
    bool operator==(const OpenState&) const = default;
};

// Whether the booth is open at `utc` (seconds since 1970 UTC) in `zone`, and when that changes.
// A range holds from its start to its end, the end excluded; ranges that meet or overlap are
// one opening.
OpenState OpenStateAt(const OpeningHours& hours, std::int64_t utc, const ZoneRules& zone);

// "2026-12-18T18:00:00+01:00": the instant on the zone's clocks, with its offset.
std::string IsoLocal(std::int64_t utc, const ZoneRules& zone);
