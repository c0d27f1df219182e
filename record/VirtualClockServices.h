#pragma once
#include "platform/runtime/Services.h"
#include "record/PresentationSink.h"

#include <ostream>

class TForm;

// The services of a headless recording, on a virtual clock that starts at 0 with the scope
// that puts them in effect: nothing waits for real time. A pause moves the clock on by its
// length; a frame copied into the recorded form is shown one display refresh after the
// previous frame at the earliest; a message box is answered at once with its only button, the
// font dialog with Cancel; an error goes to `log` (nobody is there to close a box). Every
// presentation of the recorded form goes to the sink with the clock's time and its reason;
// other forms are not recorded.
class VirtualClockServices : public Services {
public:
    VirtualClockServices(TForm& recorded, PresentationSink& sink, std::ostream& log);

    // Virtual milliseconds since the start.
    double NowMs() const { return nowMs_; }
    // How many errors the show reported.
    int Errors() const { return errors_; }

    void Pause(unsigned milliseconds) override;
    void Message(const std::string& caption, const std::string& text) override;
    void Error(const std::string& caption, const std::string& text) override;
    bool ChooseFont(TFont& font) override;
    void Present(TForm& form) override;
    void PresentFrame(TForm& form) override;
    void MessageLoopTurn() override;

private:
    void ToSink(PresentationSink::Kind kind);

    TForm& recorded_;
    PresentationSink& sink_;
    std::ostream& log_;
    double nowMs_ = 0;
    double lastFrameMs_ = -1e9;
    int errors_ = 0;
};
