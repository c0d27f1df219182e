#pragma once
#include <memory>
#include <string>

// What an X server offers to put its display to sleep; the real one speaks to the server on a
// connection of its own, the tests' fake records the calls.
class XDisplayPower {
public:
    virtual ~XDisplayPower() = default;
    // The server has the DPMS extension and the display can use it.
    virtual bool DpmsCapable() = 0;
    virtual bool DpmsEnabled() = 0;
    virtual void SetDpmsEnabled(bool enabled) = 0;
    // DPMSForceLevel to Off or On; false when the server answered with an X error (which is
    // caught, never left to end the program).
    virtual bool ForceDpms(bool on) = 0;
    // XForceScreenSaver: the server's screen saver activated, or reset (off).
    virtual void ForceScreenSaver(bool active) = 0;
};

// Puts the display to sleep while the booth is closed and wakes it at opening:
//   - through DPMS where the X server is DPMS capable: DPMS enabled first (its earlier state
//     put back at waking), the display forced off;
//   - otherwise (or when the server refuses), by activating the X server's screen saver;
//   - without an X server (a Wayland compositor offers clients no output power control), not at
//     all: the booth's black window stays; the log says so once.
class DisplaySleep {
public:
    // `x` null: no X server to ask.
    explicit DisplaySleep(std::unique_ptr<XDisplayPower> x);
    ~DisplaySleep();
    DisplaySleep(const DisplaySleep&) = delete;
    DisplaySleep& operator=(const DisplaySleep&) = delete;

    // The X server of DISPLAY, when the window is on it (Qt's platform "xcb"); null otherwise.
    static std::unique_ptr<XDisplayPower> OpenX(const std::string& platformName);

    void Sleep();
    void Wake();
    // How the display sleeps now: "DPMS", "the X screen saver", or empty when awake or no way.
    const std::string& Way() const { return way_; }

private:
    std::unique_ptr<XDisplayPower> x_;
    std::string way_;
    bool dpmsWasEnabled_ = false;
    bool asleep_ = false;
    bool toldNoWay_ = false;
};
