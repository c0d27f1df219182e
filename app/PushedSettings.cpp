/*
 * Carries settings from the hall to a booth: PushedSettingsMessage turns a settings file into a
 * JSON message, and ReadPushedSettings turns that back into keys and values. Both ends admit keys
 * through PushableSetting. The sender is strict, and one key outside the list stops the whole
 * message; the reader takes what passes and names the rest in `refused`. Guest titles travel
 * beside the settings as a list of their own.
 */
#include "app/PushedSettings.h"

#include "app/OptionTable.h"
#include "control/Playlist.h"
#include "control/ShowOptions.h"
#include "platform/base/Big5.h"
#include "platform/base/ShortenedUtf8.h"
#include "remote/BoundedJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>

using Json = nlohmann::json;

namespace {

// The two error texts in PushedSettingsMessage spell this list out and must change with it.
// TakenOnReload holds the same keys; one added only here would wait for a restart at the booth.
constexpr const char* kPushable[] = {"hours", "closed", "show", "loop", "repeat", "no-repeat", "guests", "font"};

// Takes `value` for the option as a settings file would; false, with `error`, when refused.
bool Check(const OptionSpec& option, const std::string& value, std::string& error)
{
    // The option writes into a throwaway BoothOptions, so only its verdict and `error` remain.
    BoothOptions scratch;
    // A switch has no value to check: "true" runs its handler with an empty text, anything else is
    // accepted without running it.
    if (option.IsSwitch())
        return value != "true" || option.booth(scratch, std::string(), error);
    return option.booth(scratch, value, error);
}

// A guest title as a booth takes it: one line of UTF-8 that code page 950 holds, not too long.
std::string GuestError(const std::string& title)
{
    if (title.empty() || title.find_first_of("\r\n") != std::string::npos)
        return "a guest title is one line of text";
    if (const std::string tooLong = TitleError(title); !tooLong.empty())
        return tooLong;
    // The converted text is dropped; only whether it lost a character matters. An emoji, for one,
    // is refused.
    bool lossless = true;
    Utf8ToBig5(title, &lossless);
    if (!lossless)
        return "\"" + title + "\" has characters code page 950 cannot hold";
    return {};
}

}  // namespace

bool PushableSetting(const std::string& key)
{
    return std::find_if(std::begin(kPushable), std::end(kPushable), [&key](const char* k) { return key == k; }) !=
           std::end(kPushable);
}

std::optional<std::string> PushedSettingsMessage(const std::string& path, const std::string& id, Instant now,
                                                 std::string& error)
{
    // With an error code the test returns false instead of throwing, so a path that cannot be
    // examined ends in the same one-line error.
    std::error_code exists;
    if (!std::filesystem::is_regular_file(path, exists)) {
        error = path + ": no such settings file";
        return std::nullopt;
    }
    const auto settings = ReadSettingsFile(path, error);
    if (!settings)
        return std::nullopt;
    Json values = Json::object();
    Json guests = Json::array();
    for (const Setting& setting : *settings) {
        // Skips the leading "--" of the option's name: "--hours" becomes "hours".
        // ReadPushedSettings puts it back for FindOption.
        const std::string key = setting.option->name + 2;
        if (!PushableSetting(key)) {
            error = setting.from + ": the hall does not push \"" + key + "\" (it pushes hours, closed, show, loop, "
                    "repeat, no-repeat, guests and font)";
            return std::nullopt;
        }
        if (key == "guests") {
            // A relative name starts at the settings file's folder, not the working directory:
            // "guests.txt" in conf/hall.conf is conf/guests.txt.
            std::filesystem::path file(setting.value);
            if (file.is_relative())
                file = std::filesystem::path(path).parent_path() / file;
            const auto titles = ReadGuestTitles(file.string(), error);
            if (!titles) {
                error = setting.from + ": " + error;
                return std::nullopt;
            }
            // Starts the list afresh, so a later guests setting replaces an earlier one, as a
            // repeated key does in `values`.
            guests = Json::array();
            for (const std::string& title : *titles)
                guests.push_back(Big5ToUtf8(title));
            continue;
        }
        // Switches go as JSON booleans, since the reader refuses the text "true" for them.
        if (setting.option->IsSwitch())
            values[key] = setting.value == "true";
        else
            values[key] = setting.value;
    }
    if (values.empty() && guests.empty()) {
        error = path + ": no setting the hall pushes (hours, closed, show, loop, repeat, no-repeat, guests, font)";
        return std::nullopt;
    }
    // "guests" is added only when there are titles, because the reader refuses an empty list.
    Json message{{"id", id}, {"sent", IsoInstantText(now)}, {"settings", values}};
    if (!guests.empty())
        message["guests"] = guests;
    std::string text = JsonText(message);
    // Measured on the finished text, against the same bounds that ReadPushedSettings applies.
    if (text.size() > kPushedSettingsBytes || guests.size() > kPushedGuestsLimit) {
        error = path + ": the settings with their guests take more than " + std::to_string(kPushedSettingsBytes / 1024) +
                " KiB or " + std::to_string(kPushedGuestsLimit) + " titles";
        return std::nullopt;
    }
    return text;
}

namespace {

// At most this many refusals are named, each line at most kLongestRefusal bytes (a key or a
// reason quoting the value refused may be long), the rest counted: the refusals go into the
// booth's status and an event, which a message of thousands of keys (or one huge key or value)
// must not swell past what the hall reads.
constexpr std::size_t kRefusalsNamed = 8;
constexpr std::size_t kLongestRefusal = 240;

}  // namespace

std::optional<PushedSettings> ReadPushedSettings(const std::string& payload, std::string& error)
{
    const std::optional<Json> parsed =
        ParseBoundedJson(payload, JsonLimits{kPushedSettingsBytes, 4}, "the hall's settings", error);
    if (!parsed)
        return std::nullopt;
    // The order matters: the type is tested before the key is looked up, and the key before its
    // value is used.
    if (!parsed->is_object() || !parsed->contains("settings") || !(*parsed)["settings"].is_object()) {
        error = "the hall's settings are not an object with \"settings\"";
        return std::nullopt;
    }
    const Json& message = *parsed;
    PushedSettings pushed;
    // An id that is no text or is longer than 64 bytes is left empty; the message is still taken.
    if (message.contains("id") && message["id"].is_string() && message["id"].get<std::string>().size() <= 64)
        pushed.id = message["id"].get<std::string>();
    for (const auto& [key, value] : message["settings"].items()) {
        // Other booth options exist in the table too, so the list is asked before FindOption.
        // "guests" is refused among the settings: its titles belong in the list beside them.
        const OptionSpec* option = PushableSetting(key) && key != "guests" ? FindOption(Program::Booth, "--" + key) : nullptr;
        if (!option) {
            pushed.refused.push_back(key + ": not a setting the hall may push");
            continue;
        }
        std::string text;
        // The JSON type must fit the option: "loop": true is taken, "loop": "true" is refused.
        if (option->IsSwitch() && value.is_boolean())
            text = value.get<bool>() ? "true" : "false";
        else if (!option->IsSwitch() && value.is_string())
            text = value.get<std::string>();
        else {
            pushed.refused.push_back(key + ": " + (option->IsSwitch() ? "true or false" : "a text") + " is wanted");
            continue;
        }
        std::string why;
        if (!Check(*option, text, why)) {
            pushed.refused.push_back(key + ": " + why);
            continue;
        }
        pushed.settings.emplace_back(key, text);
    }
    if (message.contains("guests")) {
        const Json& guests = message["guests"];
        std::string why;
        if (!guests.is_array() || guests.empty() || guests.size() > kPushedGuestsLimit)
            why = "a list of 1 to " + std::to_string(kPushedGuestsLimit) + " titles is wanted";
        // Guests are taken whole or not at all. `why` ends the loop at the first bad title and
        // skips it when the list itself is wrong; titles are numbered from 1 for the reader.
        for (std::size_t i = 0; why.empty() && i < guests.size(); ++i) {
            if (!guests[i].is_string())
                why = "title " + std::to_string(i + 1) + " is not a text";
            else if (const std::string bad = GuestError(guests[i].get<std::string>()); !bad.empty())
                why = "title " + std::to_string(i + 1) + ": " + bad;
        }
        if (why.empty())
            for (const Json& title : guests)
                pushed.guests.push_back(title.get<std::string>());
        else
            pushed.refused.push_back("guests: " + why);
    }
    for (std::string& line : pushed.refused)
        line = ShortenedUtf8(std::move(line), kLongestRefusal);
    // Eleven refusals become eight named lines and "and 3 more settings not taken". The number
    // left must be taken before resize() drops them.
    if (pushed.refused.size() > kRefusalsNamed) {
        const std::size_t more = pushed.refused.size() - kRefusalsNamed;
        pushed.refused.resize(kRefusalsNamed);
        pushed.refused.push_back("and " + std::to_string(more) + " more settings not taken");
    }
    return pushed;
}
