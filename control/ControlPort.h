#pragma once
#include "control/BoothStatus.h"
#include "control/Command.h"
#include "control/ShowRunner.h"
#include "platform/base/Subscription.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

class TForm;

// What the control transports (D-Bus, HTTP, the hall's link) reach in the program: the command
// core, through typed calls; each transport reads and writes its own format at its edge. Called
// on the GUI thread only: a transport on threads of its own hands its calls over. Calls may come
// while a show runs (inside its pause, frame or box): they only queue, never run a show
// themselves.
class ControlPort {
public:
    enum class Outcome {
        Accepted,  // queued; carried out at the next safe point
        Answered,  // a query, answered at once
        Refused,   // not a well-formed command; the answer says which field and why
        Busy,      // the queue is full
        Closed,    // a show asked for while the booth is closed; the answer says until when
    };
    struct Answer {
        Outcome outcome = Outcome::Refused;
        std::string id;      // the command's own, given back; empty when it had none
        std::string error;   // Refused, Busy, Closed: one line
        std::string field;   // Refused: the field at fault; empty: the whole command
        std::size_t queued = 0;  // Accepted: its place in the queue, from 1
        std::string openAt;  // Closed: when the booth opens, ISO 8601; empty: not by its hours
        std::optional<BoothStatus> status;  // Answered: the status asked for
    };

    virtual ~ControlPort() = default;
    // A command, from `from` (the transport and the sender, for the log); the shows it starts are
    // started by `origin`.
    virtual Answer Submit(Command command, const std::string& from, ShowOrigin origin) = 0;
    // A command whose instant has come (the hall's shows in step): whatever runs is abandoned at
    // once and the command is carried out before any that waits. Refused, with one log line, for
    // a show while the booth is closed.
    virtual Answer CarryOutNow(Command command, const std::string& from, ShowOrigin origin) = 0;
    // Reads the settings files again and applies them at the next safe point (SIGUSR1 does the
    // same); refused, with the old settings kept, when a file cannot be read.
    virtual Answer Reload(const std::string& from) = 0;
    // Drops the commands that wait under `id` (not one at its instant, which is being carried
    // out): Answered, or Refused when none waits under it.
    virtual Answer Cancel(const std::string& id, const std::string& from) = 0;
    virtual BoothStatus Status() = 0;
    virtual BoothInfo Info() = 0;
    // The form whose client area a snapshot shows.
    virtual TForm& Screen() = 0;
    // `listener` is called on the GUI thread after each change of the running show, the
    // playlist, Repeat, the guest title, the font, the queue or the opening hours' state (not the
    // frame counts), for as long as the handle lives.
    [[nodiscard]] virtual Subscription OnStatusChanged(std::function<void()> listener) = 0;
    // `listener` is called when the booth opens or closes by its hours.
    [[nodiscard]] virtual Subscription OnOpenChanged(std::function<void(bool open)> listener) = 0;
};
