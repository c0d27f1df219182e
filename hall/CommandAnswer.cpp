/*
 * Finds in a booth's event the answer to one command and puts it into words. The payload is parsed
 * within limits and matched by id, then its kind decides the wording and whether it counts as
 * accepted.
 */
#include "hall/CommandAnswer.h"

#include "remote/BoundedJson.h"

namespace {

std::string StringField(const nlohmann::json& event, const char* name)
{
    const auto field = event.find(name);
    return field != event.end() && field->is_string() ? field->get<std::string>() : std::string();
}

}  // namespace

std::optional<CommandAnswer> ReadCommandAnswer(const std::string& payload, const std::string& id)
{
    std::string error;
    const std::optional<nlohmann::json> event = ParseBoundedJson(payload, kStatusJsonLimits, "the event", error);
    // A missing id reads as empty, so such an event matches no command that has an id.
    if (!event || !event->is_object() || StringField(*event, "id") != id)
        return std::nullopt;
    const std::string kind = StringField(*event, "event");
    if (kind == "accepted") {
        const std::string command = StringField(*event, "command");
        const std::string at = StringField(*event, "at");
        return CommandAnswer{true, "accepted" + (command.empty() ? std::string() : " " + command) +
                                       (at.empty() ? std::string() : " at " + at)};
    }
    if (kind == "settings") {
        std::string applied, refused;
        // Applied names are joined with commas and refusals with semicolons. Items that are not
        // strings are passed over.
        for (const char* field : {"applied", "refused"}) {
            std::string& list = std::string(field) == "applied" ? applied : refused;
            if (const auto items = event->find(field); items != event->end() && items->is_array())
                for (const auto& item : *items)
                    if (item.is_string())
                        list += (list.empty() ? "" : std::string(std::string(field) == "applied" ? ", " : "; ")) + item.get<std::string>();
        }
        // One refusal makes the whole answer a refusal, though the applied settings are still
        // named. With both lists empty it is accepted as "settings taken: none".
        return CommandAnswer{refused.empty(), "settings taken: " + (applied.empty() ? std::string("none") : applied) +
                                                  (refused.empty() ? std::string() : "; refused: " + refused)};
    }
    if (kind == "error") {
        const std::string why = StringField(*event, "error");
        return CommandAnswer{false, "refused: " + (why.empty() ? std::string("no reason given") : why)};
    }
    return std::nullopt;
}
