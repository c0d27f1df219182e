#pragma once
#include <string>

class TCanvas;

// Where the recorded form's presentations go when the program runs headless on a virtual
// clock (VirtualClockServices) instead of on a screen in real time.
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
    // milliseconds since the recording started). The sink may take the canvas's changed area.
    virtual void Present(TCanvas& client, double atMs, Kind kind) = 0;
    // A message box with `text` (Big5) was answered with its only button at `atMs`.
    virtual void MessageAnswered(const std::string& text, double atMs) = 0;
};
