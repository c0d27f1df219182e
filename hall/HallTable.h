#pragma once
#include <map>
#include <string>

// The hall as booth-hall shows it, from the booths' retained statuses (JSON texts by booth ID;
// a booth that went away has {"online": false}).

// One line per booth, by ID: booth, online, open, show, cycle, guest, late frames, uptime;
// columns as wide as their widest cell. A status that is not JSON shows as unreadable.
std::string HallTableText(const std::map<std::string, std::string>& statuses);
// A JSON array of the statuses, each with its "booth".
std::string HallStatusesJson(const std::map<std::string, std::string>& statuses);
