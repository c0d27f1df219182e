#pragma once
#include <memory>
#include <string>

// Keeps the screen from blanking or going into power saving while held, and lets it again
// once the last holder lets go or the program ends. Two ways are used wherever they exist:
// - the session's screen saver service on D-Bus (org.freedesktop.ScreenSaver Inhibit and
//   UnInhibit, which the common desktops provide; where only the desktop portal is there,
//   its Inhibit for idleness);
// - on an X display, the X screen saver extension (XScreenSaverSuspend, which also holds
//   DPMS off on servers that support it), on a connection of its own: should the program
//   die, the server undoes the suspension when that connection closes. Whatever Xwayland
//   does with it stays in Xwayland, never reaching its Wayland compositor; the log says so;
// - on a Wayland compositor, its idle inhibitor on the surface of the window given to
//   ShowOn.
// Where none exists the holds change nothing and one log line says so. Every change is
// logged.
class TForm;

class ScreenAwake {
public:
    // `application` and `reason` are what the desktop is told and may show.
    ScreenAwake(std::string application, std::string reason);
    ~ScreenAwake();
    ScreenAwake(const ScreenAwake&) = delete;
    ScreenAwake& operator=(const ScreenAwake&) = delete;

    // Holds are counted; the screen is kept awake from the first to the release of the last.
    void Hold();
    void Release();
    bool Held() const { return holds_ > 0; }
    // How the screen is kept awake now ("the X screen saver extension", ...); empty when it is
    // not held or no way exists.
    const std::string& Ways() const { return ways_; }
    // The window whose surface a Wayland compositor's idle inhibitor is held on.
    void ShowOn(TForm& form);

private:
    void Inhibit();
    void UnInhibit();

    struct Backends;
    std::string application_, reason_, ways_;
    std::unique_ptr<Backends> backends_;
    int holds_ = 0;
    bool reportedNone_ = false;
    bool reportedXwayland_ = false;
};
