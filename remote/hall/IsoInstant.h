#pragma once
#include <chrono>
#include <optional>
#include <string>

// Instants as the hall's messages carry them: ISO 8601 with a date, a time to the second or
// finer, and a zone: "2026-12-16T23:59:58Z", "2026-12-17T00:59:58.250+01:00". Kept to the
// millisecond (finer digits are cut off).
using Instant = std::chrono::time_point<std::chrono::system_clock, std::chrono::milliseconds>;

// Nothing for a text that is not such an instant (a date or time out of range, no zone).
std::optional<Instant> ParseIsoInstant(const std::string& text);
// "2026-12-16T23:59:58.250Z".
std::string IsoInstantText(Instant instant);
// The system clock now, to the millisecond.
Instant NowInstant();
