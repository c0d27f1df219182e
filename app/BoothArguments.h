#pragma once
#include "app/BoothOptions.h"

#include <optional>
#include <string>
#include <vector>

// Parses the arguments after the program's name; nothing, with `error` saying what is wrong
// in one line, for an unknown option or a bad value.
std::optional<BoothOptions> ParseBoothArguments(const std::vector<std::string>& args, std::string& error);

// booth --help.
std::string BoothUsage();
