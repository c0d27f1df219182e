#pragma once
#include "control/ControlPort.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <variant>

// The command core's calls in JSON, as every transport reads and writes them.

// Reads a command from JSON text, at most 8 KiB nesting at most 8 deep:
//   {"command": "play", "show": "president"}          show: clock, falling, banner, president, guest
//   {"command": "play", "show": "guest", "title": "…"}
//   {"command": "guest", "title": "…"}
//   {"command": "font", "face": "…", "height": -21, "color": "red"}
//   {"command": "repeat", "on": false}
//   {"command": "stop"}
//   {"command": "playlist", "list": "banner:2,falling", "loop": true}
//   {"command": "status"}
// each with an optional "id" (a string of at most 64 bytes). Strictly: a field the command
// does not take, a missing one, one of the wrong type or value, and a title or face with a
// character code page 950 cannot hold are each refused, naming the field.
std::variant<Command, CommandError> ReadCommand(const std::string& json);
// The same from a value read already (a bounded one: see BoundedJson.h); `ignored` names fields
// of an envelope around the command that are not the command's ("sent", "at").
std::variant<Command, CommandError> ReadCommand(const nlohmann::json& object,
                                                std::initializer_list<const char*> ignored = {});

// The answer as every transport gives it: {"ok": true, "queued": 2, "id": …}, {"ok": false,
// "error": …, "field": …}, {"ok": true, "status": {…}}, {"ok": false, "error": …, "open_at": …}.
nlohmann::json AnswerJson(const ControlPort::Answer& answer);
// A command that could not be read, answered under its id when it had one.
ControlPort::Answer RefusedAnswer(const CommandError& error);
nlohmann::json StatusJson(const BoothStatus& status);
nlohmann::json InfoJson(const BoothInfo& info);

// The text read and handed to the port as a command of `origin` from `from`; a text that is no
// command is refused here, with the same log line the port gives its own refusals.
ControlPort::Answer SubmitJson(ControlPort& port, const std::string& json, const std::string& from, ShowOrigin origin);
