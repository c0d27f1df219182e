#pragma once
#include <cstdint>
#include <string>

// booth-hall report DIR [DAY | FIRST..LAST]: what the collector's folder holds for the days (today
// when none is given, on this machine's clock), per booth in the order of their IDs, each as
// booth --report tells its own (per show and per guest title, how often, how long, how many late
// frames, the plays cut short), then the hall's sum; `json` in JSON for scripts. `now`: seconds
// since 1970. `error` for days that are not a day or a span of them.
std::string HallReport(const std::string& folder, const std::string& days, std::int64_t now, bool json, std::string& error);
