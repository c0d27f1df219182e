#pragma once
#include <memory>

class TForm;

// Tells systemd, when a unit of Type=notify started the program (NOTIFY_SOCKET is set), how
// the program is doing: ready, alive (the watchdog's pings), stopping; otherwise does nothing. Readiness is told once the form's first
// picture is on the screen. When the unit has a watchdog (WATCHDOG_USEC), the program pings
// it from the message loop at half the watchdog's interval: a booth whose loop stops
// turning misses its pings and is restarted.
class SystemdNotifier {
public:
    explicit SystemdNotifier(TForm& form);
    ~SystemdNotifier();  // tells systemd the program is stopping
    SystemdNotifier(const SystemdNotifier&) = delete;
    SystemdNotifier& operator=(const SystemdNotifier&) = delete;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};
