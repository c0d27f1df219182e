/*
 * Checks and reads what passes between a booth and its hall: names that become topic levels,
 * command messages, and the instants they carry. A command's text goes through ReadHallCommand,
 * which gives either a HallCommand or an error value, and JudgeHallCommand then weighs its
 * instants against a clock reading the caller passes in. These two keep no state between calls;
 * RecentIds does, so asking it about an id also changes its later answers. The name checks fill
 * their error text only when they return false.
 */
#include "remote/hall/HallMessage.h"

#include "remote/BoundedJson.h"
#include "remote/ControlJson.h"

#include <nlohmann/json.hpp>

#include <sys/random.h>
#include <unistd.h>

#include <vector>

using Json = nlohmann::json;

namespace {

// Compares against ASCII ranges, so neither the locale nor a negative char matters. It lets no
// '/', '+' or '#' through, which keeps a booth ID to one topic level.
bool NameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// A string field of the message that must be an instant; nothing when it is absent.
std::optional<Instant> InstantField(const Json& message, const std::string& name, bool required)
{
    // Absence is an error only for a required field. A field that is present must parse even when
    // optional, so "at": null or a number is refused and not taken as "no instant".
    if (!message.contains(name)) {
        if (required)
            throw CommandError{name, "\"" + name + "\" is missing: the time the command was sent (ISO 8601)", {}};
        return std::nullopt;
    }
    const Json& value = message[name];
    std::optional<Instant> instant;
    if (value.is_string())
        instant = ParseIsoInstant(value.get<std::string>());
    if (!instant)
        throw CommandError{name, "\"" + name + "\" is not an ISO 8601 instant with its zone (2026-12-16T18:00:00Z)", {}};
    return instant;
}

}  // namespace

// With prefix "booth" and last "status", "booth/b1/status" has 15 characters; less the head's 6
// and the tail's 7, the 2 left are "b1".
std::string HallTopics::BoothOf(const std::string& topic, const std::string& last) const
{
    const std::string head = prefix + "/";
    const std::string tail = "/" + last;
    // The length test comes first: it keeps the subtraction below from wrapping and demands at
    // least one character of ID, so "booth/status" (12 against 13) gives nothing.
    if (topic.size() <= head.size() + tail.size() || topic.compare(0, head.size(), head) != 0 ||
        topic.compare(topic.size() - tail.size(), tail.size(), tail) != 0)
        return {};
    const std::string booth = topic.substr(head.size(), topic.size() - head.size() - tail.size());
    // An ID is a single level; a group's topic such as "booth/group/x/command" leaves "group/x"
    // and so is no booth's.
    return booth.find('/') == std::string::npos ? booth : std::string();
}

bool CheckBoothId(const std::string& id, std::string& error)
{
    if (id.empty() || id.size() > 64) {
        error = "a booth ID has 1 to 64 characters";
        return false;
    }
    for (const char c : id) {
        if (!NameCharacter(c)) {
            error = "booth ID \"" + id + "\": only letters, digits, '.', '-' and '_'";
            return false;
        }
    }
    if (id == HallTopics::kAll) {
        error = "booth ID \"all\" is reserved: it is the topic every booth reads";
        return false;
    }
    return true;
}

bool CheckGroupName(const std::string& name, std::string& error)
{
    if (name.empty() || name.size() > 64) {
        error = "a group's name has 1 to 64 bytes";
        return false;
    }
    // UTF-8 as a topic must be: each lead byte followed by its continuation bytes, no overlong
    // forms, no surrogates.
    for (std::size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The lead byte's high bits tell the length of the sequence; 0 marks a byte that cannot
        // lead, such as a stray continuation byte.
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The bound on i + length must hold before the bytes after the lead are read. 0xC0 and
        // 0xC1 could only begin overlong forms, and 0xF5 upwards would pass U+10FFFF.
        bool good = length > 0 && i + length <= name.size() && !(c >= 0xC0 && c < 0xC2) && c < 0xF5;
        for (std::size_t k = 1; good && k < length; ++k)
            good = (static_cast<unsigned char>(name[i + k]) & 0xC0) == 0x80;
        if (good && length == 3) {
            // After 0xE0 a byte below 0xA0 would encode something under U+0800, which fits in two
            // bytes; after 0xED, 0xA0 upwards gives the surrogates.
            const unsigned char next = static_cast<unsigned char>(name[i + 1]);
            good = !(c == 0xE0 && next < 0xA0) && !(c == 0xED && next >= 0xA0);
        }
        if (good && length == 4) {
            // The same for four bytes: 0xF0 with less than 0x90 is overlong, 0xF4 with 0x90 or
            // more lies beyond U+10FFFF.
            const unsigned char next = static_cast<unsigned char>(name[i + 1]);
            good = !(c == 0xF0 && next < 0x90) && !(c == 0xF4 && next >= 0x90);
        }
        if (!good) {
            error = "a group's name is UTF-8";
            return false;
        }
        // '+' and '#' are MQTT wildcards and '/' would split the name over two levels.
        if (length == 1 && (c <= 0x20 || c == 0x7F || c == '+' || c == '#' || c == '/' || c == ',')) {
            error = "group \"" + name + "\": no blanks, control characters, '+', '#', '/' or ','";
            return false;
        }
        i += length;
    }
    return true;
}

bool CheckTopicPrefix(const std::string& prefix, std::string& error)
{
    // Starting as true refuses a leading '/', and a prefix ending in '/' leaves it true. In "a//b"
    // the second '/' finds it true and stops the loop; a forbidden character sets it to reach the
    // same refusal.
    bool levelEmpty = true;
    for (const char c : prefix) {
        if (c == '/') {
            if (levelEmpty)
                break;
            levelEmpty = true;
        } else if (!NameCharacter(c)) {
            levelEmpty = true;
            break;
        } else {
            levelEmpty = false;
        }
    }
    if (prefix.empty() || levelEmpty) {
        error = "topic prefix \"" + prefix + "\": levels of letters, digits, '.', '-' and '_' split by '/'";
        return false;
    }
    return true;
}

std::variant<HallCommand, CommandError> ReadHallCommand(const std::string& json)
{
    std::string error;
    const std::optional<Json> parsed = ParseBoundedJson(json, kCommandJsonLimits, "the message", error);
    if (!parsed)
        return CommandError{"", error, {}};
    const Json& message = *parsed;
    if (!message.is_object())
        return CommandError{"", "the message is not a JSON object", {}};
    HallCommand hall;
    if (!message.contains("id") || !message["id"].is_string() || message["id"].get<std::string>().empty())
        return CommandError{"id", "\"id\" is missing: a command from the hall names itself, so a second delivery is noticed", {}};
    try {
        // The dereference relies on required being true: InstantField then throws and never
        // returns an empty optional.
        hall.sent = *InstantField(message, "sent", true);
        hall.at = InstantField(message, "at", false);
    } catch (CommandError& error) {
        // Refused under its id, when the id itself is one a command may carry.
        if (message["id"].get<std::string>().size() <= 64)
            error.id = message["id"].get<std::string>();
        return error;
    }
    auto command = ReadCommand(message, {"sent", "at"});
    if (CommandError* error = std::get_if<CommandError>(&command))
        return *error;
    hall.command = std::get<Command>(std::move(command));
    // Read from hall.command, since the local variant has been moved from by now.
    hall.id = hall.command.id;
    return hall;
}

HallJudgement JudgeHallCommand(const HallCommand& command, Instant now)
{
    // The sender's clock and this booth's may differ; a command from further ahead than a stale
    // one is old is refused as surely, since its instants say nothing true of this booth's time.
    if (command.sent - now > kHallStaleAfter)
        return {HallVerdict::SentAhead, "sent at " + IsoInstantText(command.sent) + ", more than " +
                                            std::to_string(kHallStaleAfter.count()) +
                                            " s ahead of this booth's clock: the clocks differ (keep them together with NTP)"};
    // Age counts only without "at": a command sent an hour ago for an instant five minutes ahead
    // is still accepted. The limits are exclusive, so one exactly 10 s old passes.
    if (!command.at) {
        if (now - command.sent > kHallStaleAfter)
            return {HallVerdict::Stale, "sent at " + IsoInstantText(command.sent) + ", more than " +
                                            std::to_string(kHallStaleAfter.count()) + " s ago"};
        return {HallVerdict::Now, {}};
    }
    if (now - *command.at > kHallAtLateBy)
        return {HallVerdict::AtPassed, "its time " + IsoInstantText(*command.at) + " passed more than " +
                                           std::to_string(kHallAtLateBy.count()) + " s ago; it is never played late"};
    if (*command.at - now > kHallAtAhead)
        return {HallVerdict::AtTooFar, "its time " + IsoInstantText(*command.at) + " is more than " +
                                           std::to_string(kHallAtAhead.count()) + " h ahead"};
    return {HallVerdict::At, {}};
}

// The set answers the lookup and the deque keeps the order of arrival; both must hold the same
// ids. The 4097th id pushes out the oldest, which would then count as new. A repeat does not renew
// an id's place.
bool RecentIds::Seen(const std::string& id)
{
    if (ids_.contains(id))
        return true;
    ids_.insert(id);
    order_.push_back(id);
    if (order_.size() > kRemembered) {
        ids_.erase(order_.front());
        order_.pop_front();
    }
    return false;
}

std::optional<Instant> ParseHallAt(const std::string& text, Instant now)
{
    if (text.empty() || text[0] != '+')
        return ParseIsoInstant(text);
    std::string number = text.substr(1);
    if (!number.empty() && number.back() == 's')
        number.pop_back();
    // Leaves only digits with at most one inner dot, in at most 12 characters, so std::stod meets
    // no sign, exponent or out-of-range value and does not throw.
    if (number.empty() || number.size() > 12 || number.find_first_not_of("0123456789.") != std::string::npos ||
        number.find('.') != number.rfind('.') || number.front() == '.' || number.back() == '.')
        return std::nullopt;
    const double seconds = std::stod(number);
    if (seconds > 86400)
        return std::nullopt;
    // Adding 0.5 before the cast rounds to the nearest millisecond: "+2.0006s" gives 2001.1 and so
    // 2001 ms.
    return now + std::chrono::milliseconds(static_cast<long long>(seconds * 1000 + 0.5));
}

std::string HallRandomHex(std::size_t bytes)
{
    std::vector<unsigned char> random(bytes);
    if (getrandom(random.data(), bytes, 0) != ssize_t(bytes)) {
        // Also taken when fewer bytes came than asked for; the loop then overwrites them all. The
        // process ID sits in the upper half so that two processes reading the same clock value
        // start apart.
        unsigned long long mix = (unsigned long long)std::chrono::steady_clock::now().time_since_epoch().count() ^
                                 ((unsigned long long)getpid() << 32);
        for (unsigned char& byte : random) {
            mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
            // The top byte is used because the low bits of such a generator repeat after short
            // periods.
            byte = static_cast<unsigned char>(mix >> 56);
        }
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : random) {
        // High half first, two characters a byte: 0xA7 becomes "a7", so the text is twice `bytes`
        // long.
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}
