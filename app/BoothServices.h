#pragma once
#include "control/ShowRunner.h"
#include "platform/base/Subscription.h"
#include "platform/runtime/ForwardingServices.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class ScreenAwake;

// The services of the booth executable: those it decorates (the live window's), with
//   - the screen kept awake while any show runs, clicked or started by the command line;
//   - a log line for every show started and ended, every banner cycle ended, every box and
//     every error;
//   - the shows the command line or a command starts (RunUnattended) run without a person:
//     their message boxes answer themselves after a while, and an error in one is logged
//     instead of boxed and ends the program with exit code 1, for its supervisor to start it
//     afresh. A show started by a click inside one is attended, as every click is; on a booth
//     running by itself its boxes still answer themselves, after a person's while.
//   - frames counted, with those that reach the screen late and those that reach none.
class BoothServices : public ForwardingServices, public ShowRunner {
public:
    struct Settings {
        // How long an unattended show's message box stays up before it answers itself.
        std::chrono::milliseconds answerAfter{5000};
        // The program runs by itself (the command line started a show): an error outside a
        // clicked show ends it too, and a box or the font chooser a person's click opened
        // answers itself after `personAnswerAfter` (a box with OK, the font chooser with
        // Cancel), for the visitor may have walked away.
        bool unattended = false;
        std::chrono::milliseconds personAnswerAfter{120000};
    };

    // `awake` may be null: the screen is then left to the desktop.
    BoothServices(Services& decorated, ScreenAwake* awake, Settings settings);

    // ShowRunner: a show started by the command line, a command, the hours or the hall runs
    // unattended; one a person clicks inside it is attended, as every click is.
    void RunUnattended(const std::function<void()>& start, ShowOrigin origin,
                       std::function<void(int turn)> turned = {}) override;
    void AbandonShows() override;
    void HoldScreenAwake() override;
    void ReleaseScreenAwake() override;

    // `events` hears of every outermost show's start, turns and end (the command core, the record
    // of plays, the hall), for as long as the handle lives.
    [[nodiscard]] Subscription Subscribe(ShowEvents& events) { return events_.Add(&events); }

    // Whether the booth's picture is alive: no show runs (the message loop turns, or this would
    // not be asked), or the running show waits in a pause, a message box or the font dialog, or
    // presented a frame or a repaint within `within`. A show stuck in its own work is not.
    bool PictureAlive(std::chrono::milliseconds within) const;
    bool ShowRunning() const { return !shows_.empty(); }
    // The running show's caption (UTF-8), or empty.
    std::string RunningShowName() const { return shows_.empty() ? std::string() : shows_.back().record.caption; }

    // Frames presented since the start, and those of them that came more than 1.5 refreshes
    // after the frame before in the same show (a refresh skipped), a pause between them not
    // counted.
    long FramesPresented() const { return framesPresented_; }
    long LateFrames() const { return lateFrames_; }
    // Frames the window system did not draw (a compositor that stopped drawing the window),
    // counted in neither of the above.
    long FramesNotShown() const { return framesNotShown_; }

    void Pause(unsigned milliseconds) override;
    bool ChooseFont(TFont& font) override;
    bool ChooseFontAnsweredAfter(TFont& font, std::chrono::milliseconds answerAfter) override;
    void Present(TForm& form) override;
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
        ShowRecord record;
        bool unattended;
        int turns = 0;
        std::function<void(int turn)> turned;
    };
    bool InUnattendedShow() const { return !shows_.empty() && shows_.back().unattended; }

    ScreenAwake* awake_;
    Settings settings_;
    std::vector<RunningShow> shows_;
    struct Waiting;  // a pause, a box or the font dialog, for as long as it lasts
    Listeners<ShowEvents*> events_;
    std::uint64_t showsStarted_ = 0;
    int waiting_ = 0;
    std::chrono::steady_clock::time_point lastSign_ = std::chrono::steady_clock::now();
    std::optional<ShowOrigin> nextOrigin_;
    std::function<void(int turn)> nextTurned_;
    long framesPresented_ = 0, lateFrames_ = 0, framesNotShown_ = 0;
    bool haveLastFrame_ = false;
    std::chrono::steady_clock::time_point lastFrame_;
};
