#pragma once
#include <optional>
#include <string>

// What a booth answered to a command from booth-hall: the event it published with the command's
// id, {"event": "accepted", "id": …, "command": "play president", "at": …} when it took the
// command (to carry out now, or at its instant), {"event": "error", "id": …, "error": …} when it
// refused it; {"event": "settings", "id": …, "applied": […], "refused": […]} for pushed settings
// (accepted when none was refused).
struct CommandAnswer {
    bool accepted = false;
    std::string text;  // "accepted play president at 2026-12-18T10:00:02.000Z", "refused: …"
};

// A message of a booth's event topic: its answer to the command `id`; nothing for another event
// or one that cannot be read (bounded as a status is).
std::optional<CommandAnswer> ReadCommandAnswer(const std::string& payload, const std::string& id);
