#pragma once
#include "remote/hall/IsoInstant.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The hall as its page and `booth-hall alerts` see it: one card per booth, made from what the
// broker brings (the booths' retained statuses, their events and thumbnails) and from whether
// the hall's own link to the broker is up. Not thread-safe: its owner holds a lock around it.
//
// A booth is
//   - online while its last status says "online": true and came less than two status periods
//     (kOfflineAfter) ago; offline when its status says "online": false (its will) or when two
//     statuses did not come;
//   - unknown while the hall is cut off from its broker: nothing true can be said of it then.
// Each card also carries when its last status came ("seen"), open or closed with the next
// change, the show and its cycle, the guest title, the late frames over the booth's last
// 10 minutes, the last error (a refused command, what the broker refuses the booth, a record of
// plays that cannot be written), its groups, its thumbnail's number, and its alerts:
//   - offline while its hours say it should be open (unknown while the hall is cut off);
//   - refused: a command refused within the last 10 minutes;
//   - error: what the broker refuses the booth;
//   - late: more than 1 % of the frames of the last 10 minutes late (of at least 100 frames);
//   - same_id: another booth has its ID;
//   - clock: its clock differs from the hall's by more than 1 s (the status carries the booth's
//     time when it was sent);
//   - record: its record of plays cannot be written.
// Every change of a card gives it the hall's next version number, so that a page can ask for the
// cards changed since the version it holds.
class HallModel {
public:
    static constexpr std::chrono::seconds kStatusEvery{30};
    static constexpr std::chrono::seconds kOfflineAfter{2 * kStatusEvery};
    static constexpr std::chrono::minutes kRecentWindow{10};
    static constexpr double kLateShare = 0.01;
    static constexpr long kLateAtLeastFrames = 100;
    static constexpr std::chrono::milliseconds kClockTolerance{1000};
    static constexpr std::size_t kBoothsHeld = 5000;
    static constexpr std::size_t kCommandsKept = 20;
    static constexpr std::size_t kThumbnailBytes = 16 * 1024;
    static constexpr std::size_t kTextKept = 200;  // bytes of a text from a booth shown, at most

    struct Alert {
        std::string booth, kind, text;
        bool operator==(const Alert&) const = default;
    };
    struct Thumbnail {
        std::string type;  // "image/jpeg", "image/png", "image/webp"
        std::string bytes;
        long number = 0;
    };

    // The hall's link to its broker is up, or cut (with why).
    void Connected(Instant now);
    void Cut(Instant now, const std::string& why);
    bool IsConnected() const { return connected_; }

    // A message of PREFIX/ID/status (any bytes; an empty one clears the retained status: the
    // booth is forgotten).
    void Status(const std::string& booth, const std::string& payload, Instant now);
    // A message of PREFIX/ID/event.
    void Event(const std::string& booth, const std::string& payload, Instant now);
    // A message of PREFIX/ID/thumbnail: kept when it is a JPEG, PNG or WebP picture of at most
    // kThumbnailBytes from a booth the hall knows; false otherwise.
    bool ThumbnailCame(const std::string& booth, std::string bytes, Instant now);
    // A command the hall sent, under its id, to `target` ("all", "group NAME", "booth ID").
    void CommandSent(const std::string& id, const std::string& target, const std::string& command,
                     const std::string& at, Instant now);
    // The broker refused the command sent on that topic.
    void CommandRefusedByBroker(const std::string& id, const std::string& why);

    // Brings every card up to `now` (offline after two missed statuses, refusals that aged out);
    // true when a card changed.
    bool Tick(Instant now);

    unsigned long long Version() const { return version_; }
    // {"version", "now", "connection": {"up", "since", "why"}, "booths": [cards by ID],
    //  "commands": [newest first]}.
    nlohmann::json Whole(Instant now) const;
    // The same with only the cards and commands changed after `version`, "thumbnails": the
    // numbers of the thumbnails that came since, by booth (a burst of 500 pictures is a few
    // kilobytes of news, never 500 cards), and "gone": the booths forgotten since (all of them
    // when they cannot be told apart: "whole": true then).
    nlohmann::json Since(unsigned long long version, Instant now) const;
    // Every alert now, by booth.
    std::vector<Alert> Alerts() const;
    const Thumbnail* ThumbnailOf(const std::string& booth) const;
    std::size_t Booths() const { return booths_.size(); }

private:
    struct Booth {
        std::optional<nlohmann::json> status;  // the last readable one
        std::string unreadable;  // why the last status could not be read
        std::optional<Instant> seen;  // when the last status came
        std::optional<Instant> boothClock;  // the booth's time in its last status
        std::optional<Instant> refusedAt;
        std::string refusal;
        std::string lastError;
        std::optional<Instant> lastErrorAt;
        Thumbnail thumbnail;
        nlohmann::json card;  // without the thumbnail's number
        unsigned long long changed = 0;
        unsigned long long thumbnailChanged = 0;
    };
    struct Command {
        std::string id, target, command, at, brokerRefused;
        Instant sent;
        std::vector<std::string> carried;
        std::vector<std::pair<std::string, std::string>> refused;
        unsigned long long changed = 0;
    };

    void Refresh(const std::string& id, Booth& booth, Instant now);
    nlohmann::json Card(const std::string& id, const Booth& booth, Instant now) const;
    nlohmann::json CommandJson(const Command& command) const;
    nlohmann::json Head(Instant now) const;

    bool connected_ = false;
    std::optional<Instant> connectionSince_;
    std::string cutWhy_;
    std::map<std::string, Booth> booths_;
    std::deque<Command> commands_;  // newest first
    unsigned long long version_ = 0;
    std::vector<std::pair<unsigned long long, std::string>> gone_;  // booths forgotten, with the version
    long thumbnails_ = 0;
};
