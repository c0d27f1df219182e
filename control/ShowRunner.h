#pragma once
#include <functional>
#include <string>

// Who started a show: a person's click on the panel, the command line (--show), a command
// from a control transport (D-Bus, HTTP), the opening hours, or the hall.
enum class ShowOrigin { Click, CommandLine, Control, Schedule, Hall };

// "click", "command-line", "control", "schedule", "hall".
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

// What the booth tells about the shows as they run, whoever started them.
class ShowEvents {
public:
    virtual ~ShowEvents() = default;
    // A show starts: `caption` is its panel button's caption (Big5).
    virtual void ShowStarted(const std::string& caption, ShowOrigin origin) = 0;
    // The innermost running show lets the message loop run, numbered from 1; called before the
    // messages are handled. Clicks on the panel are handled at these turns, so they are the
    // points where a running show may be steered.
    virtual void ShowTurned(int turn) = 0;
    virtual void ShowEnded() = 0;
};
