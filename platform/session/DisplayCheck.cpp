/*
 * Works out from the environment whether X will be used and, if so, tries a short connection of
 * its own.
 */
#include "platform/session/DisplayCheck.h"

#include <cstdlib>

#include <X11/Xlib.h>

bool DisplayCanBeOpened(std::string& problem)
{
    auto value = [](const char* name) {
        const char* set = std::getenv(name);
        return std::string(set ? set : "");
    };
    const std::string platform = value("QT_QPA_PLATFORM"), x = value("DISPLAY");
    // Without QT_QPA_PLATFORM, X is assumed when DISPLAY is set or WAYLAND_DISPLAY is not; with
    // neither set, the check therefore goes on to report the missing DISPLAY. A platform that is
    // named must begin with "xcb".
    const bool xcb = platform.empty() ? !x.empty() || value("WAYLAND_DISPLAY").empty() : platform.rfind("xcb", 0) == 0;
    if (!xcb)
        return true;
    if (x.empty()) {
        problem = "a graphical display is needed (DISPLAY is not set); run it on a desktop or under Xvfb";
        return false;
    }
    Display* display = XOpenDisplay(x.c_str());
    if (!display) {
        problem = "cannot open the display " + x + "; is the X server running?";
        return false;
    }
    XCloseDisplay(display);
    return true;
}
