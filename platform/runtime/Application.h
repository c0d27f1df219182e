#pragma once
#include "platform/forms/FormHost.h"
#include "platform/runtime/LiveServices.h"
#include "platform/runtime/Services.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QApplication;
class TForm;

// The program's exception: its message (Big5 bytes) is what the error box shows.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// Thrown by the waits of a running show once the program is closing; it ends the show
// without an error box.
class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "the program is closing"; }
};

// The application object: the Qt application, the forms, the message loop, and the live
// services in effect from its start. One exists while the program runs; `Application` points
// to it. Forms reach it only as their FormHost.
class TApplication : private FormHost {
public:
    // Qt is given the program's name alone: the command line is the program's own.
    explicit TApplication(const char* programName);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // Installs the font substitutions the program's face names rely on.
    void Initialize();

    // Creates a form; the first form created is the main form. The form's OnCreate runs once
    // the form is complete.
    template <class T>
    void CreateForm(T*& reference)
    {
        auto form = std::make_unique<T>();
        reference = form.get();
        AddForm(std::move(form));
        reference->DoCreate();
    }

    // Shows the main form and handles messages until the main form is closed.
    void Run();
    // Handles every message waiting, each to its end, then returns.
    void ProcessMessages();
    // Runs an event handler; an exception leaving it is shown in an error box and goes no
    // further.
    void Dispatch(const std::function<void()>& handler);
    void ShowException(const std::exception& error);

    std::string Title() const { return title_; }
    // The Qt platform the windows are on: "xcb", "wayland", "offscreen", ...
    std::string PlatformName() const;
    TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }

    // Once the main form closes, the program is terminating: every running show ends at its
    // next pause, frame or message-loop turn, and Run returns. The first call's exit code is
    // the program's.
    bool Terminated() const { return terminated_; }
    void Terminate(int exitCode = 0);
    int ExitCode() const { return exitCode_; }
    // Throws EAbort when the program is terminating or the running shows are abandoned.
    void CheckTerminated() const;
    // Ends every running show at once, as closing does, but the program goes on: a pause or box
    // open now returns at once, and each show ends at its next pause, frame or message-loop
    // turn. Nothing when no show runs.
    void AbandonShows();

    // The live window's frame pacing.
    FramePacer& Pacer() { return live_.Pacer(); }

    // No mouse pointer over any window of the program (a touchless kiosk).
    void HideCursor();

    // Runs a call from the message loop, after what is waiting now.
    void Post(std::function<void()> call);

private:
    void AddForm(std::unique_ptr<TForm> form);

    // FormHost
    void RunHandler(const std::function<void()>& handler, const std::string& show) override;
    void Repaint(TForm& form) override;
    void FrameCopied(TForm& form) override;
    void Closed(TForm& form) override;

    // Qt keeps references to its argument count and vector for its whole life.
    int qtArgc_ = 1;
    std::string programName_;
    char* qtArgv_[2];
    std::unique_ptr<QApplication> qt_;
    std::vector<std::unique_ptr<TForm>> forms_;
    std::string title_ = "booth";
    bool terminated_ = false;
    bool abandoning_ = false;  // until the outermost running show has ended
    int showDepth_ = 0;
    int exitCode_ = 0;
    int dispatchDepth_ = 0;
    LiveServices live_;
    ServicesScope liveScope_;
};

extern TApplication* Application;

// Pauses the running handler for `milliseconds`. Input waits until the handler returns; the
// windows stay painted and keep answering the window manager.
void Sleep(unsigned milliseconds);

// A modal message box with the text (Big5), one OK button and the application's title.
void ShowMessage(const std::string& text);
