#pragma once
#include "app/BoothOptions.h"
#include "remote/hall/IsoInstant.h"

#include <optional>
#include <string>
#include <vector>

// booth-hall's command line: the options, and the command's words after them.
std::optional<HallOptions> ParseHallArguments(const std::vector<std::string>& args, std::string& error);

// booth-hall --help.
std::string HallUsage();

// The message that carries the command of `options` to the booths: the command core's JSON from
// its words (play SHOW [TITLE], guest TITLE, repeat on|off, stop, playlist LIST [loop],
// font FACE HEIGHT COLOR, status), with "id", "sent" (`now`) and, with --at, "at". Nothing,
// with `error` in one line, for words that are not such a command (or one no booth would take).
std::optional<std::string> HallCommandMessage(const HallOptions& options, const std::string& id, Instant now, std::string& error);
