#pragma once
#include "control/ShowOptions.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// Who started a show: a person's click on the panel, the command line (--show), a command
// from a control transport (D-Bus, HTTP), the opening hours, the hall, or the settings files read
// again (a reload).
enum class ShowOrigin { Click, CommandLine, Control, Schedule, Hall, Settings };

// "click", "command-line", "control", "schedule", "hall", "settings".
const char* OriginName(ShowOrigin origin);

// How the booth runs shows for what steers it (a playlist, the command core): a panel
// button's click, run unattended, and the screen held awake between shows.
class ShowRunner {
public:
    virtual ~ShowRunner() = default;
    // Runs `click`, a click on a panel button, to its end; the show it starts was started by
    // `origin` and runs unattended (its boxes answer themselves, an error ends the booth).
    // `turned` hears of each of the show's message-loop turns, numbered from 1, before the turn.
    virtual void RunUnattended(const std::function<void()>& click, ShowOrigin origin,
                               std::function<void(int turn)> turned = {}) = 0;
    // Ends every running show at once, as closing would, without closing (a show started in step
    // with other booths takes the screen at its instant).
    virtual void AbandonShows() = 0;
    // Holds the screen awake beyond the shows themselves (a playlist between its items).
    virtual void HoldScreenAwake() = 0;
    virtual void ReleaseScreenAwake() = 0;
};

// One show as the booth tells of it: the outermost show running, whoever started it. A show a
// person clicks inside another is part of the outer one's run, not a record of its own.
struct ShowRecord {
    std::uint64_t number = 0;   // the booth's shows numbered from 1, in the order they started
    std::optional<ShowId> id;   // nothing: a caption the panel does not carry (never, in the booth)
    std::string name;           // "banner", "president", …; the caption when it has no name
    std::string caption;        // its panel button's caption, UTF-8
    ShowOrigin origin = ShowOrigin::Click;
    int turnsPerCycle = 0;      // message-loop turns of one cycle; 0: a show that does not run in cycles
    std::string guestTitle;     // the guest show's title as it started, UTF-8; empty for the others
    std::chrono::system_clock::time_point startedAt;
};

// What the booth tells about the shows as they run, whoever started them.
class ShowEvents {
public:
    virtual ~ShowEvents() = default;
    virtual void ShowStarted(const ShowRecord& show) = 0;
    // The outermost show lets the message loop run for the `turn`-th time (from 1), before the
    // messages are handled. Not called while a show started inside it runs.
    virtual void ShowTurned(const ShowRecord& show, int turn)
    {
        (void)show;
        (void)turn;
    }
    // Any running show, the outermost or one started inside it, lets the message loop run: clicks
    // on the panel are handled at these turns, so they are the points where a show may be steered.
    virtual void SteeringPoint() {}
    // A running show presented a frame (many a second: to be answered cheaply). A show may
    // present frames for a long while between two turns of the message loop.
    virtual void FramePresented() {}
    virtual void ShowEnded(const ShowRecord& show) = 0;
};
