#include "app/SettingsReload.h"

#include "app/BoothHours.h"
#include "control/CommandCore.h"
#include "platform/base/Log.h"

std::string ReloadSettings(const SettingsFiles& files, const std::vector<std::string>& args, BoothHours& hours,
                           CommandCore& core)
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
    return {};
}
