#pragma once
#include <cstdint>
#include <optional>
#include <string>

class ZoneRules;

// Calendar days counted from 1970-01-01 (day 0), as the opening hours, the record of plays and
// its report name them.

// "2026-12-18" to its day; nothing for a text that is not a real date YYYY-MM-DD.
std::optional<long> ParseDate(const std::string& text);
// A day as YYYY-MM-DD.
std::string DateText(long day);
// The day the zone's clocks show at `utc` (seconds since 1970 UTC).
long LocalDayAt(std::int64_t utc, const ZoneRules& zone);
