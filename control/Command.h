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

// Why a command was refused: the field at fault (empty for the whole text) and one line.
struct CommandError {
    std::string field;
    std::string message;
};

// Reads a command from JSON text:
//   {"command": "play", "show": "president"}          show: clock, falling, banner, president, guest
//   {"command": "play", "show": "guest", "title": "…"}
//   {"command": "guest", "title": "…"}
//   {"command": "font", "face": "…", "height": -21, "color": "red"}
//   {"command": "repeat", "on": false}
//   {"command": "stop"}
//   {"command": "playlist", "list": "banner:2,falling", "loop": true}
//   {"command": "status"}
// each with an optional "id" (a string of at most 64 bytes). Strictly: a field the command
// does not take, a missing one, one of the wrong type or value, and a title or face with a
// character code page 950 cannot hold are each refused, naming the field.
std::variant<Command, CommandError> ReadCommand(const std::string& json);

// The command in one line for the log and the status: "play president", "guest 卜部長", ...
std::string DescribeCommand(const Command& command);

// Whether the command starts shows, and so waits for the running one to end.
bool StartsShows(const Command& command);
