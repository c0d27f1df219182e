#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class TForm;

// What the window looks like to the program at one moment, for the settling rule.
struct WindowLook {
    bool shown = false;       // mapped and exposed by the window system
    bool finalState = false;  // in the state its form asks for (see WindowSettling)
    std::chrono::steady_clock::time_point lastChange;  // its size or state last changed
};

enum class SettleVerdict { Wait, Start, StartAnyway };

// The settling rule: a show may start once the window is shown in its final state and its size
// has stood still for `quiet` (a change exactly `quiet` ago counts as still); a wait asked for at
// `askedAt` lasts at most `longest`, and then the show starts anyway.
SettleVerdict WeighSettling(const WindowLook& look, std::chrono::steady_clock::time_point now,
                            std::chrono::steady_clock::time_point askedAt, std::chrono::milliseconds quiet,
                            std::chrono::milliseconds longest);

// Tells when the form's window stands as the window system will keep it: shown, in the state its
// form asks for (maximised: covering the screen's available area; full screen: the whole
// screen; otherwise as it is) and its size unchanged for a quiet while. A show that measures the
// window as it starts (the clock centres on the client height) starts then, and draws where a
// click on the settled window would put it. A window manager maximises a window some time after
// it was first shown, and a window without one is given the screen's area a little later still.
class WindowSettling {
public:
    struct Timing {
        std::chrono::milliseconds quiet{200};
        std::chrono::milliseconds longest{2000};
    };

    WindowSettling(TForm& form, Timing timing);
    ~WindowSettling();
    WindowSettling(const WindowSettling&) = delete;
    WindowSettling& operator=(const WindowSettling&) = delete;

    // True when a show may start now. Otherwise false, and `then` is called from the message
    // loop once the window has settled, or once the wait (from the first ask still unanswered)
    // has lasted `longest`; the log says so then, and the next ask is answered true.
    bool Settled(std::function<void()> then);

    // How the window looks now.
    WindowLook Look() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
