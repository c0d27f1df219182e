/*
 * Gives a running booth its settings anew, all or none: whatever can fail is read first, and only
 * then do BoothHours and CommandCore get their parts. Changes that neither takes are only logged.
 */
#include "app/SettingsReload.h"

#include "app/BoothHours.h"
#include "control/CommandCore.h"
#include "platform/base/Log.h"

// Must match what ReloadSettings hands on: a key added only here would change nothing and escape
// the warning too.
bool TakenOnReload(const std::string& key)
{
    for (const char* taken : {"show", "loop", "repeat", "no-repeat", "guests", "font", "hours", "closed"})
        if (key == taken)
            return true;
    return false;
}

std::vector<std::string> SettingsWaitingForRestart(const BoothSettings& started, const BoothSettings& fresh)
{
    std::vector<std::string> waiting = ChangedSettings(started, fresh);
    std::erase_if(waiting, TakenOnReload);
    return waiting;
}

std::string ReloadSettings(const SettingsFiles& files, const std::vector<std::string>& args, const BoothSettings& started,
                           BoothHours& hours, CommandCore& core)
{
    std::string error;
    const std::optional<BoothSettings> fresh = LoadBoothSettings(files, args, error);
    std::vector<std::string> guests;
    if (fresh && !fresh->options.guestsFile.empty()) {
        const auto titles = ReadGuestTitles(fresh->options.guestsFile, error);
        if (titles)
            guests = *titles;
        else
            error = "--guests: " + error;
    }
    // Stands for both reads above. `fresh` is dereferenced after it, so LoadBoothSettings must set
    // `error` whenever it returns nothing.
    if (!error.empty()) {
        LogWarning(LogTopic::Program, "the settings were not reloaded, the old ones stay: " + error);
        return error;
    }
    const BoothOptions& options = fresh->options;
    std::optional<PlaylistRun::Plan> playlist;
    if (!options.playlist.empty())
        playlist = PlaylistRun::Plan{options.playlist, options.loop, guests};
    hours.SetHours(options.hours);
    hours.SetPlaylist(playlist);
    core.ApplySettings(CommandCore::ReloadedSettings{guests, options.show.font, playlist, options.show.repeat});
    LogInfo(LogTopic::Program, "the settings were reloaded");
    // Compared with the settings at the start, not the last reload, so a waiting change is named
    // again at each reload.
    if (const std::vector<std::string> waiting = SettingsWaitingForRestart(started, *fresh); !waiting.empty()) {
        std::string names;
        for (const std::string& key : waiting)
            names += (names.empty() ? "" : ", ") + key;
        LogWarning(LogTopic::Program, "changed settings that wait for the booth to start again: " + names);
    }
    return {};
}
