/*
 * Turns JSON text into a checked Command, and answers, status and booth information back into
 * JSON. SubmitJson is the whole way in: the text is parsed within bounds, ReadCommand takes the
 * id, Read checks the fields against the table in Shapes and fills the command, and the port
 * receives it. Inside Read a fault travels as a thrown Refusal, which ReadCommand catches and
 * returns as a CommandError, so callers get a value either way. RefusedAnswer makes that error an
 * answer that AnswerJson can write like the port's own.
 */
#include "remote/ControlJson.h"

#include "platform/base/Log.h"
#include "remote/BoundedJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <ctime>
#include <map>
#include <set>

using Json = nlohmann::json;

namespace {

// Thrown by Refuse and Check and caught in ReadCommand, so Read must only be called from there or
// under a like handler.
struct Refusal {
    CommandError error;
};

[[noreturn]] void Refuse(const std::string& field, const std::string& message) { throw Refusal{{field, message, {}}}; }

// Turns an error returned by one of the Take functions into a Refusal, so that Read can run its
// checks one after another without testing each result.
void Check(std::optional<CommandError> error)
{
    if (error)
        throw Refusal{std::move(*error)};
}

// The fields each command takes besides "command" and "id", and which of them it needs.
struct Shape {
    Command::Kind kind;
    std::set<std::string> required, optional;
};
// Built once, at the first call. A new command needs a row here, a case in Read's switch and its
// name in Read's message about unknown commands.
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

// The field must be present: at() throws the JSON library's own exception for a missing key, which
// ReadCommand doesn't catch. The reference points into `object` and is good only as long as that
// is neither changed nor destroyed.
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

// Checks the envelope before the values: an object, a known command, no field it doesn't take,
// none missing that it needs. Only then does the switch read the fields, which is why it can use
// Text and Flag on required ones without looking first. `ignored` names extra fields that a caller
// lets through unread. The id is allowed here but left to ReadCommand.
Command Read(const Json& object, std::initializer_list<const char*> ignored)
{
    if (!object.is_object())
        Refuse("", "a command is a JSON object");
    if (!object.contains("command"))
        Refuse("command", "\"command\" is missing");
    const std::string& name = Text(object, "command");
    const auto shape = Shapes().find(name);
    if (shape == Shapes().end())
        Refuse("command", "unknown command \"" + name + "\"; the commands are play, guest, font, repeat, stop, playlist, status");
    for (const auto& item : object.items()) {
        const std::string& field = item.key();
        const bool envelope = std::any_of(ignored.begin(), ignored.end(), [&](const char* other) { return field == other; });
        if (field != "command" && field != "id" && !envelope && !shape->second.required.count(field) &&
            !shape->second.optional.count(field))
            Refuse(field, "\"" + name + "\" takes no field \"" + field + "\"");
    }
    // The set is in alphabetical order, so a font command with none of its fields is refused for
    // "color" first.
    for (const std::string& field : shape->second.required)
        if (!object.contains(field))
            Refuse(field, "\"" + name + "\" needs \"" + field + "\"");

    Command command;
    command.kind = shape->second.kind;
    switch (command.kind) {
    case Command::Kind::Play:
        Check(TakeShow(command, Text(object, "show")));
        // The table allows a title with every play, as it can't tell shows apart; the narrower
        // rule is applied here. It needs command.show, so the show has to be taken first.
        if (object.contains("title")) {
            if (command.show != ShowId::Guest)
                Refuse("title", "only the guest show takes a \"title\"");
            Check(TakeTitle(command, Text(object, "title")));
        }
        break;
    case Command::Kind::Guest:
        command.show = ShowId::Guest;
        Check(TakeTitle(command, Text(object, "title")));
        break;
    case Command::Kind::Font: {
        const Json& height = object.at("height");
        // A number written with a fraction or exponent, such as 12.0, counts as floating point and
        // is refused too.
        if (!height.is_number_integer())
            Refuse("height", "\"height\" is a whole number from -2000 to 2000 other than 0");
        // Beyond a long long's range a number reads as unsigned: refused all the same.
        const long long value = height.is_number_unsigned() && height.get<unsigned long long>() > 2000 ? 2001 : height.get<long long>();
        // Heights above 2000 arrive here as 2001, so that they stay out of range after the
        // conversion: 18446744073709551615 cast straight to a long long would become -1, a height
        // within the range. Negative numbers are stored as signed and pass unchanged.
        Check(TakeFont(command, Text(object, "face"), value, Text(object, "color")));
        break;
    }
    case Command::Kind::Repeat: command.on = Flag(object, "on"); break;
    case Command::Kind::Playlist:
        // A missing "loop" means false. The test for it comes first because Flag needs the field
        // to be there.
        Check(TakePlaylist(command, Text(object, "list"), object.contains("loop") && Flag(object, "loop")));
        break;
    case Command::Kind::Stop:
    case Command::Kind::Status: break;
    }
    return command;
}

// UTC in whole seconds with a closing Z. gmtime_r fills the caller's own struct, so threads don't
// share a buffer.
std::string IsoUtc(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

// Empty text becomes null, so the key stays in the object and a reader needn't treat "" as a
// special value.
Json TextOrNull(const std::string& text) { return text.empty() ? Json() : Json(text); }

}  // namespace

// Reads the id on its own, then the rest through Read, and puts the id on whichever comes out,
// command or error. An id that is itself refused can't be used that way, so those errors return
// early. An object without an id gives an empty one.
std::variant<Command, CommandError> ReadCommand(const nlohmann::json& object, std::initializer_list<const char*> ignored)
{
    // The id first: a command refused for another field is still answered under it.
    std::string id;
    if (object.is_object() && object.contains("id")) {
        const Json& value = object["id"];
        if (!value.is_string())
            return CommandError{"id", "\"id\" is a string", {}};
        // TakeId needs a command to fill; this one serves only for the check and is thrown away,
        // as Read makes its own.
        Command unused;
        if (auto error = TakeId(unused, value.get<std::string>()))
            return *error;
        id = value.get<std::string>();
    }
    try {
        Command command = Read(object, ignored);
        command.id = id;
        return command;
    } catch (Refusal& refusal) {
        refusal.error.id = id;
        return refusal.error;
    }
}

// Text that is too long, too deep or malformed gives an error with no field and no id, since there
// is no object to take them from.
std::variant<Command, CommandError> ReadCommand(const std::string& json)
{
    std::string error;
    const std::optional<Json> object = ParseBoundedJson(json, kCommandJsonLimits, "the command", error);
    if (!object)
        return CommandError{"", error, {}};
    return ReadCommand(*object);
}

// Keeps the error's id and field even when empty; AnswerJson then leaves those keys out.
ControlPort::Answer RefusedAnswer(const CommandError& error)
{
    ControlPort::Answer answer;
    answer.outcome = ControlPort::Outcome::Refused;
    answer.id = error.id;
    answer.error = error.message;
    answer.field = error.field;
    return answer;
}

// Each outcome adds its own keys, then "ok" and the id are added for all of them. An accepted
// command with queued 2 and id "a" gives {"id":"a","ok":true,"queued":2}.
nlohmann::json AnswerJson(const ControlPort::Answer& answer)
{
    Json fields = Json::object();
    switch (answer.outcome) {
    case ControlPort::Outcome::Accepted: fields["queued"] = answer.queued; break;
    case ControlPort::Outcome::Answered:
        if (answer.status)
            fields["status"] = StatusJson(*answer.status);
        break;
    case ControlPort::Outcome::Refused:
        fields["error"] = answer.error;
        if (!answer.field.empty())
            fields["field"] = answer.field;
        break;
    case ControlPort::Outcome::Busy: fields["error"] = answer.error; break;
    case ControlPort::Outcome::Closed:
        fields["error"] = answer.error;
        fields["open_at"] = TextOrNull(answer.openAt);
        break;
    }
    // Busy and Closed count as not ok, like Refused, so a client can test this one key before
    // looking at the others.
    fields["ok"] = answer.outcome == ControlPort::Outcome::Accepted || answer.outcome == ControlPort::Outcome::Answered;
    if (!answer.id.empty())
        fields["id"] = answer.id;
    return fields;
}

// Writes the whole status under a fixed set of top-level keys: with no show or playlist the key
// holds null instead of going missing, and empty lists are written as []. Inside the lists it is
// the other way round, and an empty id or reason is left out.
nlohmann::json StatusJson(const BoothStatus& status)
{
    Json json{
        {"version", status.version},
        {"booth", status.booth},
        {"uptime", status.uptimeSeconds},
        {"repeat", status.repeat},
        {"guest_title", status.guestTitle},
        {"screen", status.screen},
        {"zoom", status.zoom},
        {"open", status.open},
        {"next_change", TextOrNull(status.nextChange)},
    };
    if (status.show) {
        Json show{{"name", status.show->name},
                  {"caption", status.show->caption},
                  {"started_by", OriginName(status.show->startedBy)},
                  {"started_at", IsoUtc(status.show->startedAt)}};
        // Null when the show has no cycle, so that the key is there for every show.
        show["cycle"] = status.show->cycle ? Json(*status.show->cycle) : Json();
        json["show"] = show;
    } else {
        json["show"] = nullptr;
    }
    if (status.playlist) {
        json["playlist"] = Json{{"list", status.playlist->list},
                                {"loop", status.playlist->loop},
                                {"position", status.playlist->position},
                                {"length", status.playlist->length},
                                {"round", status.playlist->round},
                                {"started_by", OriginName(status.playlist->startedBy)}};
    } else {
        json["playlist"] = nullptr;
    }
    json["font"] = Json{{"face", status.font.face}, {"height", status.font.height}, {"color", status.font.color}};
    json["frames"] = Json{{"presented", status.framesPresented}, {"late", status.framesLate}};
    json["screen_awake"] = status.screenAwake;
    Json queue = Json::array();
    for (const BoothStatus::Waiting& waiting : status.queue) {
        Json item{{"command", waiting.command}, {"from", waiting.from}};
        if (!waiting.id.empty())
            item["id"] = waiting.id;
        queue.push_back(item);
    }
    json["queue"] = queue;
    Json finished = Json::array();
    for (const BoothStatus::Finished& item : status.finished) {
        // Any fate other than the first two is written as "cancelled", so a new one needs a branch
        // of its own here.
        const char* fate = item.fate == BoothStatus::Fate::CarriedOut ? "carried_out"
                           : item.fate == BoothStatus::Fate::Dropped  ? "dropped"
                                                                      : "cancelled";
        Json entry{{"id", item.id}, {"fate", fate}};
        if (!item.why.empty())
            entry["why"] = item.why;
        finished.push_back(entry);
    }
    json["finished"] = finished;
    return json;
}

nlohmann::json InfoJson(const BoothInfo& info)
{
    Json shows = Json::array();
    for (const BoothInfo::Show& show : info.shows)
        shows.push_back(Json{{"name", show.name}, {"caption", show.caption}});
    return Json{{"shows", shows},
                {"guests", info.guests},
                {"faces", info.faces},
                {"colors", info.colors},
                {"repeat_caption", info.repeatCaption}};
}

// A command that can't be read is logged with its sender and answered here, without reaching the
// port. One that can be read is moved into Submit, and the port's answer is returned as it is.
ControlPort::Answer SubmitJson(ControlPort& port, const std::string& json, const std::string& from, ShowOrigin origin)
{
    auto read = ReadCommand(json);
    if (const CommandError* error = std::get_if<CommandError>(&read)) {
        LogWarning(LogTopic::Control, "command from " + from + " refused: " + error->message);
        return RefusedAnswer(*error);
    }
    return port.Submit(std::get<Command>(std::move(read)), from, origin);
}
