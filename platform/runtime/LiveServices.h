#pragma once
#include "platform/runtime/FramePacer.h"
#include "platform/runtime/Services.h"

// The services of the program on a screen, in real time, with a person in front of it:
// pauses wait for their length, boxes and the font dialog wait for the user, and frames reach
// the screen at most once per display refresh (when there is a screen: offscreen rendering is
// never paced).
class LiveServices : public Services {
public:
    LiveServices();

    void Pause(unsigned milliseconds) override;
    void Message(const std::string& caption, const std::string& text) override;
    void MessageAnsweredAfter(const std::string& caption, const std::string& text,
                              std::chrono::milliseconds answerAfter) override;
    void Error(const std::string& caption, const std::string& text) override;
    void ErrorAnsweredAfter(const std::string& caption, const std::string& text,
                            std::chrono::milliseconds answerAfter) override;
    bool ChooseFont(TFont& font) override;
    bool ChooseFontAnsweredAfter(TFont& font, std::chrono::milliseconds answerAfter) override;
    void Present(TForm& form) override;
    void PresentFrame(TForm& form) override;
    void MessageLoopTurn() override;

    // Frame pacing; tests put a fake display clock on the pacer.
    FramePacer& Pacer() { return pacer_; }
    bool FramePacing() const { return framePacing_; }
    void SetFramePacing(bool on) { framePacing_ = on; }

protected:
    // Presents every form, as a pause, a box or a message-loop turn does before it waits.
    void PresentForms();

private:
    FramePacer pacer_;
    bool framePacing_;
};
