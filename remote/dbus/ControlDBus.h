#pragma once
#include "platform/base/Subscription.h"

#include <memory>

class ControlPort;

// The booth on the session bus: name org.boothshow.Booth, object /org/boothshow/Booth,
// interface org.boothshow.Booth1 (its introspection XML is installed under
// share/dbus-1/interfaces/). Methods take commands (the JSON one and one per common command)
// and a snapshot, encoded off the GUI thread by one encoder (a few may wait; more are refused as
// busy); properties give the status, and
// PropertiesChanged tells when a show starts or ends and whenever Repeat, the guest title or
// the queue change. When the name is taken (another booth of the same user), the log says
// so once and the booth runs on without D-Bus.
class ControlDBus {
public:
    static constexpr const char* kService = "org.boothshow.Booth";
    static constexpr const char* kPath = "/org/boothshow/Booth";
    static constexpr const char* kInterface = "org.boothshow.Booth1";

    explicit ControlDBus(ControlPort& port);
    ~ControlDBus();
    ControlDBus(const ControlDBus&) = delete;
    ControlDBus& operator=(const ControlDBus&) = delete;

    // Whether the booth has its name and object on the bus.
    bool Available() const;

private:
    struct Object;
    std::unique_ptr<Object> object_;
    Subscription changes_;
};
