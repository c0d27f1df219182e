#include "control/Command.h"

#include "platform/base/Big5.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>

using Json = nlohmann::json;

namespace {

constexpr std::size_t kLongestId = 64;

struct Refusal {
    CommandError error;
};

[[noreturn]] void Refuse(const std::string& field, const std::string& message) { throw Refusal{{field, message}}; }

// The fields each command takes besides "command" and "id", and which of them it needs.
struct Shape {
    Command::Kind kind;
    std::set<std::string> required, optional;
};
const std::map<std::string, Shape>& Shapes()
{
    static const std::map<std::string, Shape> shapes{
        {"play", {Command::Kind::Play, {"show"}, {"title"}}},
        {"guest", {Command::Kind::Guest, {"title"}, {}}},
        {"font", {Command::Kind::Font, {"face", "height", "color"}, {}}},
        {"repeat", {Command::Kind::Repeat, {"on"}, {}}},
        {"stop", {Command::Kind::Stop, {}, {}}},
        {"playlist", {Command::Kind::Playlist, {"list"}, {"loop"}}},
        {"status", {Command::Kind::Status, {}, {}}},
    };
    return shapes;
}

const std::string& Text(const Json& object, const std::string& field)
{
    const Json& value = object.at(field);
    if (!value.is_string())
        Refuse(field, "\"" + field + "\" is a string");
    return value.get_ref<const std::string&>();
}

bool Flag(const Json& object, const std::string& field)
{
    const Json& value = object.at(field);
    if (!value.is_boolean())
        Refuse(field, "\"" + field + "\" is true or false");
    return value.get<bool>();
}

// UTF-8 text as Big5; refused when code page 950 cannot hold a character of it.
std::string Big5Of(const Json& object, const std::string& field)
{
    bool lossless = true;
    std::string big5 = Utf8ToBig5(Text(object, field), &lossless);
    if (!lossless)
        Refuse(field, "\"" + field + "\" has characters code page 950 cannot hold");
    return big5;
}

Command Read(const Json& object)
{
    if (!object.is_object())
        Refuse("", "a command is a JSON object");
    if (!object.contains("command"))
        Refuse("command", "\"command\" is missing");
    const std::string& name = Text(object, "command");
    const auto shape = Shapes().find(name);
    if (shape == Shapes().end())
        Refuse("command", "unknown command \"" + name + "\"; the commands are play, guest, font, repeat, stop, playlist, status");
    for (const auto& [field, value] : object.items())
        if (field != "command" && field != "id" && !shape->second.required.count(field) && !shape->second.optional.count(field))
            Refuse(field, "\"" + name + "\" takes no field \"" + field + "\"");
    for (const std::string& field : shape->second.required)
        if (!object.contains(field))
            Refuse(field, "\"" + name + "\" needs \"" + field + "\"");

    Command command;
    command.kind = shape->second.kind;
    if (object.contains("id")) {
        command.id = Text(object, "id");
        if (command.id.size() > kLongestId)
            Refuse("id", "\"id\" is at most " + std::to_string(kLongestId) + " bytes long");
    }
    switch (command.kind) {
    case Command::Kind::Play: {
        const std::optional<ShowId> show = ParseShowName(Text(object, "show"));
        if (!show)
            Refuse("show", UnknownShowError(Text(object, "show")));
        command.show = *show;
        if (object.contains("title")) {
            if (*show != ShowId::Guest)
                Refuse("title", "only the guest show takes a \"title\"");
            command.title = Big5Of(object, "title");
        }
        break;
    }
    case Command::Kind::Guest:
        command.show = ShowId::Guest;
        command.title = Big5Of(object, "title");
        break;
    case Command::Kind::Font: {
        command.font.face = Big5Of(object, "face");
        if (command.font.face.empty())
            Refuse("face", "\"face\" is empty");
        const Json& height = object.at("height");
        if (!height.is_number_integer() || height.get<long long>() == 0 || height.get<long long>() < -2000 ||
            height.get<long long>() > 2000)
            Refuse("height", "\"height\" is a whole number from -2000 to 2000 other than 0");
        command.font.height = int(height.get<long long>());
        const std::optional<TColor> colour = ParseColour(Text(object, "color"));
        if (!colour)
            Refuse("color", "\"color\" is neither a classic colour name nor #RRGGBB");
        command.font.colour = *colour;
        break;
    }
    case Command::Kind::Repeat:
        command.on = Flag(object, "on");
        break;
    case Command::Kind::Playlist: {
        command.listText = Text(object, "list");
        std::string error;
        const auto items = ParsePlaylist(command.listText, error);
        if (!items)
            Refuse("list", error);
        command.list = *items;
        if (object.contains("loop"))
            command.loop = Flag(object, "loop");
        break;
    }
    case Command::Kind::Stop:
    case Command::Kind::Status: break;
    }
    return command;
}

}  // namespace

std::variant<Command, CommandError> ReadCommand(const std::string& json)
{
    // Nesting is refused beyond a depth no command needs, before it can exhaust the stack.
    bool tooDeep = false;
    const Json::parser_callback_t limitDepth = [&](int level, Json::parse_event_t event, Json&) {
        if (event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start)
            tooDeep = tooDeep || std::size_t(level) >= 8;
        return true;
    };
    Json object = Json::parse(json, limitDepth, false);
    if (tooDeep)
        return CommandError{"", "the command nests too deep"};
    if (object.is_discarded())
        return CommandError{"", "the command is not well-formed JSON"};
    try {
        return Read(object);
    } catch (const Refusal& refusal) {
        return refusal.error;
    }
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
    return command.kind == Command::Kind::Play || command.kind == Command::Kind::Guest ||
           command.kind == Command::Kind::Playlist;
}
