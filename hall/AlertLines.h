#pragma once
#include "hall/HallModel.h"

#include <map>
#include <string>
#include <tuple>
#include <vector>

// booth-hall alerts: the hall's alerts as JSON lines for scripts, one when an alert is raised and
// one when it is cleared:
//   {"time": "2026-12-18T10:00:00.000Z", "state": "raised", "booth": "east-1", "alert": "late",
//    "text": "31 of 2400 frames late in the last 10 min"}
//   {"time": …, "state": "cleared", "booth": "east-1", "alert": "late", "text": …}
// and, with no booth, "alert": "cut_off" while the hall's link to its broker is down. An alert is
// one per booth and kind, its text that of its raising; a refusal, an error the broker gives
// and a record error are one per text, so that each new one is told.
class AlertLines {
public:
    std::vector<std::string> Changes(const std::vector<HallModel::Alert>& alerts, bool connected, const std::string& cutWhy,
                                     Instant now);

private:
    using Key = std::tuple<std::string, std::string, std::string>;  // booth, kind, text or ""
    std::map<Key, std::string> raised_;  // with the text it was raised with
    bool cut_ = false;
    std::string cutWhy_;
};
