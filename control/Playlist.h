#pragma once
#include "control/ShowOptions.h"

#include <optional>
#include <string>
#include <vector>

// One item of the booth's playlist: a show, and for a banner show (banner, president, guest)
// how many cycles it runs.
struct PlaylistItem {
    ShowId show;
    std::optional<int> cycles;  // 1 to 10000; nothing: none given

    bool operator==(const PlaylistItem&) const = default;
};

// Whether the show is one of the banner shows, which run in cycles.
bool RunsInCycles(ShowId show);

// "banner:3,falling,clock,guest:2": shows by name, each banner show with an optional count of
// cycles after a colon. Nothing, with `error` saying what is wrong in one line, for an empty
// list or item, an unknown show, a bad count, or a count on a show without cycles.
std::optional<std::vector<PlaylistItem>> ParsePlaylist(const std::string& text, std::string& error);

// The guest titles of a file, one a line, in UTF-8; blank lines are skipped and a line's
// surrounding blanks are not part of its title. Each title is checked against code page 950
// and returned as Big5. Nothing, with `error` naming the file and the line, for a file that
// cannot be read, a line that is not UTF-8, has a character Big5 cannot hold or is longer
// than TitleError allows, or a file without titles.
std::optional<std::vector<std::string>> ReadGuestTitles(const std::string& path, std::string& error);
