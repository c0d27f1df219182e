#pragma once
#include "control/Playlist.h"
#include "control/ShowOptions.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

// One command to the running booth, whatever carried it (D-Bus, HTTP, the hall's link).
struct Command {
    enum class Kind {
        Play,      // start a show; a guest show may bring its title
        Guest,     // type a guest title and run New with it
        Font,      // the display font, as the font chooser sets it
        Repeat,    // check or clear "Repeat"
        Stop,      // clear "Repeat", drop what waits and end the playlist
        Playlist,  // play a list of shows
        Status,    // a query: what runs and how the booth is set
    };
    Kind kind = Kind::Status;
    std::string id;  // the sender's, given back in the answer; may be empty
    ShowId show = ShowId::Clock;
    std::optional<std::string> title;  // Big5
    FontSpec font;
    bool on = false;
    std::vector<PlaylistItem> list;
    std::string listText;  // as given
    bool loop = false;
};

// Why a command was refused: the field at fault (empty for the whole text) and one line; the
// command's id when it could be read, so that the refusal is answered under it.
struct CommandError {
    std::string field;
    std::string message;
    std::string id;
};

// The fields of a command taken from outside, each checked as every transport checks it; a
// refusal names the field. Texts come as UTF-8.
//   "id": at most 64 bytes;
//   "show": clock, falling, banner, president, guest;
//   "title", "face": at most kLongestTitle characters (TitleError, FaceError), each one code
//   page 950 holds;
//   "height": a whole number from -2000 to 2000 other than 0; "color": a classic name or #RRGGBB;
//   "list": a playlist ("banner:2,falling").
std::optional<CommandError> TakeId(Command& command, const std::string& id);
std::optional<CommandError> TakeShow(Command& command, const std::string& name);
std::optional<CommandError> TakeTitle(Command& command, const std::string& title);
std::optional<CommandError> TakeFont(Command& command, const std::string& face, long long height, const std::string& color);
std::optional<CommandError> TakePlaylist(Command& command, const std::string& list, bool loop);

// The command in one line for the log and the status: "play president", "guest 卜部長", ...
std::string DescribeCommand(const Command& command);

// Whether the command starts shows, and so waits for the running one to end.
bool StartsShows(const Command& command);
