#pragma once
#include <chrono>
#include <string>

class TFont;
class TForm;

// What a running show asks of the world around the program: how a pause passes, who answers
// a message box, the error box and the font dialog, where a presented picture goes, what a
// turn of the message loop does, and the news that a show starts and ends. There is one
// implementation per way the program runs: the live window on a screen in real time
// (LiveServices); the recorder on its virtual clock; the tests' scripted answers; the
// unattended booth, which decorates the live one. Texts are Big5 bytes.
//
// The live implementation is in effect from the application object's start; another is put
// in effect by a ServicesScope for as long as the scope lives. Scopes nest.
class Services {
public:
    virtual ~Services() = default;

    // The running show pauses for `milliseconds`. What was drawn is on the screen during the
    // pause; input to the program waits until the show lets the message loop run.
    virtual void Pause(unsigned milliseconds) = 0;
    // A modal message box with `text`, one OK button and `caption` as its title; returns once
    // it has been answered.
    virtual void Message(const std::string& caption, const std::string& text) = 0;
    // The same box for a show nobody attends: it is shown, and answered with its only button
    // after `answerAfter` unless someone answers it first. By default, as Message.
    virtual void MessageAnsweredAfter(const std::string& caption, const std::string& text,
                                      std::chrono::milliseconds answerAfter);
    // The error box for an exception that left an event handler; returns once answered.
    virtual void Error(const std::string& caption, const std::string& text) = 0;
    // The same box, answered with its only button after `answerAfter` unless someone answers it
    // first. By default, as Error.
    virtual void ErrorAnsweredAfter(const std::string& caption, const std::string& text,
                                    std::chrono::milliseconds answerAfter);
    // The font dialog, starting on `font`; true for OK, with the choice written to `font`;
    // false for Cancel, `font` left as it was.
    virtual bool ChooseFont(TFont& font) = 0;
    // The same dialog, answered with Cancel after `answerAfter` unless someone answers it
    // first. By default, as ChooseFont.
    virtual bool ChooseFontAnsweredAfter(TFont& font, std::chrono::milliseconds answerAfter);
    // The form's client area, as drawn now, is presented (a repaint).
    virtual void Present(TForm& form) = 0;
    // A frame of an animation was copied into the form and is presented.
    virtual void PresentFrame(TForm& form) = 0;
    // The running show lets the message loop run once: what was drawn is presented, then every
    // message waiting is handled, each to its end.
    virtual void MessageLoopTurn() = 0;
    // A show (a panel button's click handler, named by the button's caption) starts or ends;
    // another show may start and end inside a running one. Nothing to do by default.
    virtual void ShowStarted(const std::string& show);
    virtual void ShowEnded(const std::string& show);
};

// The services in effect now.
Services& CurrentServices();

// Puts `services` in effect for as long as it lives, then the ones before it again.
class ServicesScope {
public:
    explicit ServicesScope(Services& services);
    ~ServicesScope();
    ServicesScope(const ServicesScope&) = delete;
    ServicesScope& operator=(const ServicesScope&) = delete;

private:
    Services* previous_;
    Services* installed_;
};
