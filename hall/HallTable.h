#pragma once
#include <map>
#include <string>

// The hall as booth-hall shows it, from the booths' retained statuses (texts as they came, by
// booth ID; a booth that went away has {"online": false}). Each status is read bounded
// (kStatusJsonLimits): one too large or too deep, or not JSON, shows as unreadable and is never
// copied or written again.

// One line per booth, by ID: booth, online, open, show, cycle, guest, late frames, uptime, and a
// note of what troubles the booth's place in the hall (another booth with its ID, what the
// broker refused it); columns as wide as their widest cell.
std::string HallTableText(const std::map<std::string, std::string>& statuses);
// A JSON array of the statuses, each with its "booth"; one that cannot be read is
// {"booth": ID, "online": null, "unreadable": "why"}.
std::string HallStatusesJson(const std::map<std::string, std::string>& statuses);
