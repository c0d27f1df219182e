#pragma once
#include "app/BoothSettings.h"
#include "remote/hall/IsoInstant.h"

#include <optional>
#include <string>
#include <vector>

// Settings the hall pushes to its booths (booth-hall settings FILE): the hours, the closed days,
// the show list, loop, repeat, the guest titles and the display font. They travel as one JSON
// message, retained on a settings topic:
//   {"id": "hall-…", "sent": "2026-12-18T10:00:00Z",
//    "settings": {"hours": "Mo-Fr 10:00-18:00", "loop": true, …}, "guests": ["卜部長", …]}
// a switch as true or false, every other value as the settings file gives it, and the guest
// titles themselves (UTF-8) in place of a file of them, which the booth could not read.

// The settings file keys the hall may push.
bool PushableSetting(const std::string& key);

// The most a message of pushed settings takes: the size of a settings file with its guests.
constexpr std::size_t kPushedSettingsBytes = 64 * 1024;
constexpr std::size_t kPushedGuestsLimit = 1000;

// booth-hall settings FILE: the message for the settings file at `path`; the guests file it
// names is read (relative to the settings file's folder) and its titles sent. Nothing, with
// `error` in one line, for a file that cannot be read, a key the hall may not push, or a message
// over the bound.
std::optional<std::string> PushedSettingsMessage(const std::string& path, const std::string& id, Instant now,
                                                 std::string& error);

// A message of a settings topic as the booth reads it: each setting checked as the settings file
// would check it; what cannot be taken is named in `refused` ("font: …"), the rest is taken.
struct PushedSettings {
    std::string id;
    std::vector<std::pair<std::string, std::string>> settings;  // key, value ("true"/"false" for a switch)
    std::vector<std::string> guests;                             // UTF-8
    std::vector<std::string> refused;
};
// Nothing, with `error`, for a message that is not one at all (not JSON within the bound, not an
// object, no "settings" object).
std::optional<PushedSettings> ReadPushedSettings(const std::string& payload, std::string& error);
