/*
 * Puts the display to sleep through an XDisplayPower and remembers the way it took, so that Wake
 * undoes that same step. Sleep tries DPMS first and falls back to the X screen saver; with no X
 * server it only records the state. A repeated Sleep or Wake returns at once, and the destructor
 * wakes a display that still sleeps.
 */
#include "platform/session/DisplaySleep.h"

#include "platform/base/Log.h"

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace {

// Set by the error handler installed around a request whose error the program expects.
int caughtXError = 0;

// Records the error code and returns, where Xlib's default handler would exit; Xlib ignores the
// value returned.
int CatchXError(Display*, XErrorEvent* event)
{
    caughtXError = event->error_code;
    return 0;
}

class XServerPower : public XDisplayPower {
public:
    explicit XServerPower(Display* display) : display_(display) {}
    ~XServerPower() override { XCloseDisplay(display_); }

    bool DpmsCapable() override
    {
        int event = 0, error = 0;
        return DPMSQueryExtension(display_, &event, &error) && DPMSCapable(display_);
    }
    bool DpmsEnabled() override
    {
        CARD16 level = 0;
        BOOL enabled = False;
        return DPMSInfo(display_, &level, &enabled) && enabled;
    }
    void SetDpmsEnabled(bool enabled) override
    {
        if (enabled)
            DPMSEnable(display_);
        else
            DPMSDisable(display_);
        // Xlib buffers requests, so without the flush this one could stay unsent while the
        // connection is idle.
        XFlush(display_);
    }
    bool ForceDpms(bool on) override
    {
        // Xlib's own handler would end the program at a BadMatch from a server that refuses.
        XSync(display_, False);
        // The sync above delivers errors of earlier requests to the previous handler, so they are
        // not counted here. The sync after DPMSForceLevel waits until the server has dealt with
        // it; without that, its error could arrive after the previous handler is back.
        caughtXError = 0;
        const auto previous = XSetErrorHandler(&CatchXError);
        DPMSForceLevel(display_, on ? DPMSModeOn : DPMSModeOff);
        XSync(display_, False);
        XSetErrorHandler(previous);
        return caughtXError == 0;
    }
    void ForceScreenSaver(bool active) override
    {
        XForceScreenSaver(display_, active ? ScreenSaverActive : ScreenSaverReset);
        XFlush(display_);
    }

private:
    Display* display_;
};

}  // namespace

DisplaySleep::DisplaySleep(std::unique_ptr<XDisplayPower> x) : x_(std::move(x)) {}

DisplaySleep::~DisplaySleep()
{
    if (asleep_)
        Wake();
}

std::unique_ptr<XDisplayPower> DisplaySleep::OpenX(const std::string& platformName)
{
    if (platformName != "xcb")
        return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    return std::make_unique<XServerPower>(display);
}

void DisplaySleep::Sleep()
{
    if (asleep_)
        return;
    asleep_ = true;
    if (!x_) {
        if (!toldNoWay_)
            LogInfo(LogTopic::Program, "the display cannot be put to sleep here (no X server); the window stays black");
        toldNoWay_ = true;
        return;
    }
    if (x_->DpmsCapable()) {
        // Read before DPMS is enabled, because Wake needs the earlier state. The enabling comes
        // before the forcing, as a server answers DPMSForceLevel with BadMatch while DPMS is
        // disabled.
        dpmsWasEnabled_ = x_->DpmsEnabled();
        if (!dpmsWasEnabled_)
            x_->SetDpmsEnabled(true);
        if (x_->ForceDpms(false)) {
            way_ = "DPMS";
            LogInfo(LogTopic::Program, "the display sleeps (DPMS off)");
            return;
        }
        LogWarning(LogTopic::Program, "the X server refused to turn the display off through DPMS; its screen saver is used");
        // Undone here because Wake puts the DPMS state back only when way_ is "DPMS", which it
        // will not be after the fallback.
        if (!dpmsWasEnabled_)
            x_->SetDpmsEnabled(false);
    }
    x_->ForceScreenSaver(true);
    way_ = "the X screen saver";
    LogInfo(LogTopic::Program, "the display sleeps (the X screen saver is on)");
}

void DisplaySleep::Wake()
{
    if (!asleep_)
        return;
    asleep_ = false;
    // Sleep sets "DPMS" only after using x_, so x_ is not null in this branch. With no X server
    // way_ is empty and x_ null, and neither branch runs.
    if (way_ == "DPMS") {
        if (!x_->ForceDpms(true))
            LogWarning(LogTopic::Program, "the X server refused to turn the display on through DPMS");
        if (!dpmsWasEnabled_)
            x_->SetDpmsEnabled(false);
    } else if (x_) {
        x_->ForceScreenSaver(false);
    }
    if (x_)
        LogInfo(LogTopic::Program, "the display is awake");
    way_.clear();
}
