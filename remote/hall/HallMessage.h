#pragma once
#include "control/Command.h"
#include "remote/hall/IsoInstant.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <variant>

// The hall's topics under their prefix ("booth" unless changed): each booth's status and events,
// its own command topic and the one every booth reads; the command topic of each group
// (PREFIX/group/NAME/command); the settings the hall pushes (retained) to every booth
// (PREFIX/all/settings), to a group (PREFIX/group/NAME/settings) or to one booth
// (PREFIX/ID/settings); the records of plays each booth sends (PREFIX/ID/play), the collector's
// acknowledgements of them (PREFIX/ID/play-ack) and whether the collector is there
// (PREFIX/collector/state, retained).
struct HallTopics {
    std::string prefix = "booth";

    std::string Status(const std::string& booth) const { return prefix + "/" + booth + "/status"; }
    std::string Event(const std::string& booth) const { return prefix + "/" + booth + "/event"; }
    std::string Commands(const std::string& booth) const { return prefix + "/" + booth + "/command"; }
    std::string AllCommands() const { return Commands(kAll); }
    std::string EveryStatus() const { return prefix + "/+/status"; }
    std::string GroupCommands(const std::string& group) const { return prefix + "/group/" + group + "/command"; }
    std::string Settings(const std::string& booth) const { return prefix + "/" + booth + "/settings"; }
    std::string AllSettings() const { return Settings(kAll); }
    std::string GroupSettings(const std::string& group) const { return prefix + "/group/" + group + "/settings"; }
    std::string Plays(const std::string& booth) const { return prefix + "/" + booth + "/play"; }
    std::string EveryPlays() const { return prefix + "/+/play"; }
    std::string PlayAcks(const std::string& booth) const { return prefix + "/" + booth + "/play-ack"; }
    std::string Collector() const { return prefix + "/collector/state"; }
    std::string EveryEvent() const { return prefix + "/+/event"; }
    // A booth's thumbnail (a small JPEG), published while the hall asks for thumbnails; and where
    // the hall asks every booth for them.
    std::string Thumbnail(const std::string& booth) const { return prefix + "/" + booth + "/thumbnail"; }
    std::string EveryThumbnail() const { return prefix + "/+/thumbnail"; }
    std::string ThumbnailAsk() const { return prefix + "/" + kAll + "/thumbnail/ask"; }
    // The booth a status topic is of; empty for another topic.
    std::string BoothOfStatus(const std::string& topic) const { return BoothOf(topic, "status"); }
    // The booth PREFIX/ID/`last` is of; empty for another topic.
    std::string BoothOf(const std::string& topic, const std::string& last) const;

    static constexpr const char* kAll = "all";
};

// A booth ID: 1 to 64 letters, digits, '.', '-' and '_', and not "all" (the topic every booth
// reads). False, with `error` in one line, for another.
bool CheckBoothId(const std::string& id, std::string& error);
// A group's name: 1 to 64 bytes of UTF-8 without blanks, control characters, '+', '#', '/' or
// ',' (what a topic level may hold, less the separators of lists). False, with `error`, for another.
bool CheckGroupName(const std::string& name, std::string& error);
// A topic prefix: one or more levels of letters, digits, '.', '-' and '_' split by '/'.
bool CheckTopicPrefix(const std::string& prefix, std::string& error);

// A command from the hall: the command core's JSON with an "id" and the time it was "sent", and,
// for a show started in step, the instant it starts "at".
struct HallCommand {
    Command command;
    std::string id;
    Instant sent;
    std::optional<Instant> at;
};
// Reads a message of a command topic, bounded as every command is (BoundedJson.h); a refusal
// names the field at fault.
std::variant<HallCommand, CommandError> ReadHallCommand(const std::string& json);

// What a booth does with a command from the hall at `now`:
//   - Now: it goes to the command core as any command does;
//   - At: it is carried out at its instant;
//   - refused, never played late: one without "at" sent more than 10 s ago (queued at the broker
//     while the booth was away), one whose "at" passed more than 2 s ago, one whose "at" is more
//     than 24 h ahead, and one "sent" more than 10 s ahead of the booth's clock (the sender's
//     clock and the booth's differ).
enum class HallVerdict { Now, At, Stale, SentAhead, AtPassed, AtTooFar };
struct HallJudgement {
    HallVerdict verdict;
    std::string why;  // for a refusal, one line
};
HallJudgement JudgeHallCommand(const HallCommand& command, Instant now);

constexpr std::chrono::seconds kHallStaleAfter{10};
constexpr std::chrono::seconds kHallAtLateBy{2};
constexpr std::chrono::hours kHallAtAhead{24};

// The ids of the commands seen lately, so that a second delivery of one is noticed: the broker
// may deliver a QoS 1 message again, and a command reaches a booth both on its own topic and on
// the one of all booths when a sender posts both.
class RecentIds {
public:
    static constexpr std::size_t kRemembered = 4096;
    // True when `id` was seen before; remembers it.
    bool Seen(const std::string& id);

private:
    std::set<std::string> ids_;
    std::deque<std::string> order_;
};

// `bytes` random bytes in hex (from getrandom; from the clock and the process when that fails):
// a booth's instance, booth-hall's client ID and the ids of its commands.
std::string HallRandomHex(std::size_t bytes);

// When a command sent now starts: "+2s", "+2" or "+0.5s" (seconds from `now`, at most a day), or
// an ISO 8601 instant. Nothing for another text.
std::optional<Instant> ParseHallAt(const std::string& text, Instant now);
