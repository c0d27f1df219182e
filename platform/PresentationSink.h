#pragma once
#include <string>

class TCanvas;

// Where the main form's presentations go when the program runs headless on a virtual clock
// (the recorder) instead of on a screen in real time. While a sink is installed nothing
// waits: a pause moves the clock on by its length, a frame copied into the form is shown one
// display refresh (1/60 s) after the previous frame at the earliest, and a message box is
// answered at once.
class PresentationSink {
public:
    enum Kind {
        Repaint,      // the form repainted itself (a Refresh)
        Frame,        // a frame of an animation was copied into the form
        Pause,        // the running show pauses
        MessageLoop,  // the running show lets the message loop run
        MessageBox,   // a message box is about to open
    };
    virtual ~PresentationSink() = default;
    // The form's client area, as drawn now, is on the screen from `atMs` on (virtual
    // milliseconds since the sink was installed).
    virtual void Present(const TCanvas& client, double atMs, Kind kind) = 0;
    // A message box with `text` (Big5) was answered with its only button at `atMs`.
    virtual void MessageAnswered(const std::string& text, double atMs) = 0;
};
