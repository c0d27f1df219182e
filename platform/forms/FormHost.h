#pragma once
#include <functional>
#include <string>

class TForm;

// What forms and their controls ask of the program that runs them; the application object
// answers. A form never reaches the application itself, so the two depend one way only.
class FormHost {
public:
    // Runs an event handler of a form or a control to its end; an exception leaving it goes
    // no further. `show` names the show when the handler is one (a panel button's click), and
    // is empty for a window event.
    virtual void RunHandler(const std::function<void()>& handler, const std::string& show = {}) = 0;
    // The form's client area, as drawn now, is to go on the screen (a repaint).
    virtual void Repaint(TForm& form) = 0;
    // A frame of an animation was copied into the form's canvas.
    virtual void FrameCopied(TForm& form) = 0;
    // The form's window was closed.
    virtual void Closed(TForm& form) = 0;

protected:
    ~FormHost() = default;
};

// The host forms talk to: the application object, from its creation to its end.
FormHost& TheFormHost();
void SetFormHost(FormHost* host);
