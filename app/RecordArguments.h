#pragma once
#include "app/RecordOptions.h"

#include <optional>
#include <string>
#include <vector>

// Parses the arguments after the program's name; nothing, with `error` saying what is wrong
// in one line, for a bad argument.
std::optional<RecordOptions> ParseRecordArguments(const std::vector<std::string>& args, std::string& error);

// booth-record --help.
std::string RecordUsage();
