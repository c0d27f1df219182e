#pragma once
#include "app/ShowOptions.h"

#include <optional>
#include <string>
#include <vector>

// What booth's command line asks for. With no arguments: nothing, the program as it always is.
struct BoothOptions {
    ShowOptions show;
    bool fullscreen = false;
    bool hideCursor = false;
    bool help = false;
};

// Parses the arguments after the program's name; nothing, with `error` saying what is wrong
// in one line, for an unknown option or a bad value.
std::optional<BoothOptions> ParseBoothArguments(const std::vector<std::string>& args, std::string& error);

extern const char kBoothUsage[];
