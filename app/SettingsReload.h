#pragma once
#include "app/BoothSettings.h"

#include <string>
#include <vector>

class BoothHours;
class CommandCore;

// The settings a running booth takes when they are read again: the opening hours and closed
// dates, the playlist (show, loop), Repeat, the guest titles and the display font. Any other
// waits until the booth starts again (zoom, screen, control, hall, ...).
bool TakenOnReload(const std::string& key);

// Of the settings that changed between `started` (those the booth started with) and `fresh`,
// the keys of those that wait for a restart; empty when none.
std::vector<std::string> SettingsWaitingForRestart(const BoothSettings& started, const BoothSettings& fresh);

// Reads booth's settings again (the files, with the same command line over them) and hands
// what a running booth takes to the hours and the command core; the changed settings it does not
// take are named in one line of the log. The error in one line, with the old settings kept, or
// empty.
std::string ReloadSettings(const SettingsFiles& files, const std::vector<std::string>& args, const BoothSettings& started,
                           BoothHours& hours, CommandCore& core);
