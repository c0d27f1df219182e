/*
 * Fills a Command field by field from outside text and puts a finished one back into words for the
 * log. Each Take function returns nothing on success or a CommandError naming the field, with its
 * id left empty. Titles and faces are kept as Big5 and turned back into UTF-8 when described.
 */
#include "control/Command.h"

#include "platform/base/Big5.h"

namespace {

constexpr std::size_t kLongestId = 64;

// UTF-8 text as Big5; refused when it is longer than a title or face may be, or code page
// 950 cannot hold a character of it.
std::optional<CommandError> TakeBig5(std::string& big5, const std::string& field, const std::string& text)
{
    // The field name picks the check: "face" gets FaceError, another name TitleError. It runs on
    // the UTF-8 text, before conversion.
    if (const std::string tooLong = field == "face" ? FaceError(text) : TitleError(text); !tooLong.empty())
        return CommandError{field, "\"" + field + "\": " + tooLong, {}};
    bool lossless = true;
    big5 = Utf8ToBig5(text, &lossless);
    if (!lossless)
        return CommandError{field, "\"" + field + "\" has characters code page 950 cannot hold", {}};
    return std::nullopt;
}

}  // namespace

std::optional<CommandError> TakeId(Command& command, const std::string& id)
{
    // Counts bytes, not characters; an empty id passes and stands for none.
    if (id.size() > kLongestId)
        return CommandError{"id", "\"id\" is at most " + std::to_string(kLongestId) + " bytes long", {}};
    command.id = id;
    return std::nullopt;
}

std::optional<CommandError> TakeShow(Command& command, const std::string& name)
{
    const std::optional<ShowId> show = ParseShowName(name);
    if (!show)
        return CommandError{"show", UnknownShowError(name), {}};
    command.show = *show;
    return std::nullopt;
}

std::optional<CommandError> TakeTitle(Command& command, const std::string& title)
{
    // Converted into a local first, so a refused title leaves the command's title as it was.
    std::string big5;
    if (auto error = TakeBig5(big5, "title", title))
        return error;
    command.title = std::move(big5);
    return std::nullopt;
}

// Face, height and colour are written as each passes, so a refusal can leave the font half filled;
// a command that was refused must not be used.
std::optional<CommandError> TakeFont(Command& command, const std::string& face, long long height, const std::string& color)
{
    if (auto error = TakeBig5(command.font.face, "face", face))
        return error;
    if (command.font.face.empty())
        return CommandError{"face", "\"face\" is empty", {}};
    if (height == 0 || height < -2000 || height > 2000)
        return CommandError{"height", "\"height\" is a whole number from -2000 to 2000 other than 0", {}};
    // The range test above makes this narrowing from long long lossless.
    command.font.height = int(height);
    const std::optional<TColor> colour = ParseColour(color);
    if (!colour)
        return CommandError{"color", "\"color\" is neither a classic colour name nor #RRGGBB", {}};
    command.font.colour = *colour;
    return std::nullopt;
}

std::optional<CommandError> TakePlaylist(Command& command, const std::string& list, bool loop)
{
    std::string error;
    const auto items = ParsePlaylist(list, error);
    if (!items)
        return CommandError{"list", error, {}};
    // The list is kept both as given, for the log, and parsed, for playing.
    command.listText = list;
    command.list = *items;
    command.loop = loop;
    return std::nullopt;
}

std::string DescribeCommand(const Command& command)
{
    switch (command.kind) {
    case Command::Kind::Play:
        return std::string("play ") + ShowName(command.show) + (command.title ? " \"" + Big5ToUtf8(*command.title) + "\"" : "");
    case Command::Kind::Guest: return "guest \"" + Big5ToUtf8(command.title.value_or("")) + "\"";
    case Command::Kind::Font:
        return "font " + Big5ToUtf8(command.font.face) + "," + std::to_string(command.font.height) + "," +
               ColourName(command.font.colour);
    case Command::Kind::Repeat: return command.on ? "repeat on" : "repeat off";
    case Command::Kind::Stop: return "stop";
    case Command::Kind::Playlist: return "playlist " + command.listText + (command.loop ? " (loop)" : "");
    case Command::Kind::Status: return "status";
    }
    return {};
}

bool StartsShows(const Command& command)
{
    // CommandCore refuses these while the booth is closed and holds them until the running show
    // ends.
    return command.kind == Command::Kind::Play || command.kind == Command::Kind::Guest ||
           command.kind == Command::Kind::Playlist;
}
