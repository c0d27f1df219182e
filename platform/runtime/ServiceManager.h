#pragma once
#include <memory>

class TForm;

// Talks to a service manager (a systemd unit of Type=notify) when one started the program
// (NOTIFY_SOCKET is set); otherwise does nothing. Readiness is told once the form's first
// picture is on the screen. When the unit has a watchdog (WATCHDOG_USEC), the program pings
// it from the message loop at half the watchdog's interval: a booth whose loop stops
// turning misses its pings and is restarted.
class ServiceManager {
public:
    explicit ServiceManager(TForm& form);
    ~ServiceManager();  // tells the manager the program is stopping
    ServiceManager(const ServiceManager&) = delete;
    ServiceManager& operator=(const ServiceManager&) = delete;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};
