#pragma once
#include "app/BoothSettings.h"

#include <string>
#include <vector>

class BoothHours;
class CommandCore;

// Reads booth's settings again (the files, with the same command line over them) and hands
// what a running booth takes to the hours and the command core: the hours, the playlist, the
// guest titles and the font. The error in one line, with the old settings kept, or empty.
std::string ReloadSettings(const SettingsFiles& files, const std::vector<std::string>& args, BoothHours& hours,
                           CommandCore& core);
