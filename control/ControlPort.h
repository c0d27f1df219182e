#pragma once
#include <functional>
#include <string>

class TForm;

// What the control transports (D-Bus, HTTP, the hall's link) reach in the program: the
// command core. Called on the GUI thread only; a transport on threads of its own hands its
// calls over (GuiThreadCall). Calls may come while a show runs (inside its pause, frame or
// box): they only queue, never run a show themselves.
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
        Outcome outcome;
        std::string json;  // {"ok": …, …}
    };

    virtual ~ControlPort() = default;
    // A command in JSON; `from` names the transport and the sender for the log.
    virtual Answer Submit(const std::string& json, const std::string& from) = 0;
    // Reads the settings files again and applies them at the next safe point (SIGUSR1 does the
    // same); refused, with the old settings kept, when a file cannot be read.
    virtual Answer Reload(const std::string& from) = 0;
    // The status as a JSON object.
    virtual std::string StatusJson() = 0;
    // What a control page offers, as a JSON object: the shows with their captions, the guest
    // titles, the installed faces and the colours.
    virtual std::string InfoJson() = 0;
    // The form whose client area a snapshot shows.
    virtual TForm& Screen() = 0;
    // `listener` is called on the GUI thread after each change of the running show, the
    // playlist, Repeat, the guest title, the font or the queue (not the frame counts).
    virtual void AddStatusListener(std::function<void()> listener) = 0;
};
