#pragma once
#include "platform/runtime/ForwardingServices.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class ScreenAwake;

// The services of the booth executable: those it decorates (the live window's), with
//   - the screen kept awake while any show runs, clicked or started by the command line;
//   - a log line for every show started and ended, every banner cycle ended, every box and
//     every error;
//   - the shows the command line starts (RunUnattended) run without a person: their message
//     boxes answer themselves after a while, and an error in one is logged instead of boxed
//     and ends the program with exit code 1, for its supervisor to start it afresh. A show
//     started by a click inside one is attended, as every click is.
//   - frames counted, with those that reach the screen late.
class BoothServices : public ForwardingServices {
public:
    struct Settings {
        // How long an unattended show's message box stays up before it answers itself.
        std::chrono::milliseconds answerAfter{5000};
        // The program runs by itself (the command line started a show): an error outside a
        // clicked show ends it too.
        bool unattended = false;
    };

    // `awake` may be null: the screen is then left to the desktop.
    BoothServices(Services& decorated, ScreenAwake* awake, Settings settings);

    // Runs `start`, a click on a panel button, the show it starts being started by the command
    // line; `turned` hears of each of that show's message-loop turns, numbered from 1, before
    // the turn.
    void RunUnattended(const std::function<void()>& start, std::function<void(int turn)> turned = {});

    // Holds the screen awake beyond the shows themselves (a playlist between its items).
    void HoldScreenAwake();
    void ReleaseScreenAwake();

    // Frames presented since the start, and those of them that came more than 1.5 refreshes
    // after the frame before in the same show (a refresh skipped).
    long FramesPresented() const { return framesPresented_; }
    long LateFrames() const { return lateFrames_; }

    void Message(const std::string& caption, const std::string& text) override;
    void MessageAnsweredAfter(const std::string& caption, const std::string& text,
                              std::chrono::milliseconds answerAfter) override;
    void Error(const std::string& caption, const std::string& text) override;
    void PresentFrame(TForm& form) override;
    void MessageLoopTurn() override;
    void ShowStarted(const std::string& show) override;
    void ShowEnded(const std::string& show) override;

private:
    struct RunningShow {
        std::string name;  // UTF-8
        bool unattended;
        int turns = 0;
        std::function<void(int turn)> turned;
        int turnsPerCycle = 0;  // 0: a show that does not run in cycles
    };
    bool InUnattendedShow() const { return !shows_.empty() && shows_.back().unattended; }

    ScreenAwake* awake_;
    Settings settings_;
    std::vector<RunningShow> shows_;
    bool nextUnattended_ = false;
    std::function<void(int turn)> nextTurned_;
    long framesPresented_ = 0, lateFrames_ = 0;
    bool haveLastFrame_ = false;
    std::chrono::steady_clock::time_point lastFrame_;
};
