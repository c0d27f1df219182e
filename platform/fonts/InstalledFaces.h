#pragma once
#include <string>
#include <vector>

// The font faces installed on the system, by name (UTF-8), in the order the font dialog lists
// them: those that write Traditional Chinese first.
std::vector<std::string> InstalledFaces();
