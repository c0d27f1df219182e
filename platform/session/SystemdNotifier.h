#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class TForm;

// Tells systemd, when a unit of Type=notify started the program (NOTIFY_SOCKET is set), how
// the program is doing: ready, alive (the watchdog's pings), stopping; otherwise does nothing.
// Readiness is told once the form's first picture is on the screen. When the unit has a
// watchdog (WATCHDOG_USEC), the program pings it from the message loop at half the watchdog's
// interval (systemd's advice), and only while `alive` says the picture lives (given half the
// interval); a booth whose loop stops turning or whose picture stands still misses its pings
// and is restarted. The log says when the pings stop and when they come back.
class SystemdNotifier {
public:
    struct Picture {
        // Whether the picture changed or waited for a person within the time given; null: always.
        std::function<bool(std::chrono::milliseconds within)> alive;
        // What stands still, for the log ("the show 電機電通").
        std::function<std::string()> what;
    };
    explicit SystemdNotifier(TForm& form, Picture picture = {});
    ~SystemdNotifier();  // tells systemd the program is stopping
    SystemdNotifier(const SystemdNotifier&) = delete;
    SystemdNotifier& operator=(const SystemdNotifier&) = delete;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};
