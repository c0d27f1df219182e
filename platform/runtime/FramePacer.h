#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>

// Lets animation frames reach the screen at most once per display refresh, so that a frame
// drawn faster than the display shows it is still seen.
class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    FramePacer();

    // Returns when the next frame may be presented: one refresh period after the previous
    // presentation at the earliest, and, where the window system paces its windows itself
    // (a Wayland compositor's frame callbacks), once it has taken the previous frame. The
    // first frame goes at once.
    //
    // A window system that has not taken a frame within `windowSystemWait` has stopped drawing
    // the window (an output put to sleep, a hidden window): from then on frames keep the
    // refresh's pace alone, and each is asked whether the window system took the last frame
    // without waiting, until it does again. Frames presented meanwhile are not shown. Once the
    // window system has drawn nothing for `quietBeforeTelling`, `tell` says so, and says again
    // when it draws once more.
    void WaitForRefresh();

    // The window system's own pace, where it has one: a wait of at most the given time for it
    // to take the last frame (true when it did), and a request to be told when it takes the next.
    struct WindowSystemPace {
        std::function<bool(Clock::duration limit)> waitForLastFrame;
        std::function<void()> askForNextFrame;
    };
    void PaceAlsoBy(WindowSystemPace pace);

    // Whether the window system was drawing the window when the last frame was presented:
    // false while it has stopped (the frame reached no screen). Always true without a window
    // system's pace.
    bool LastFrameShown() const { return drawing_; }

    // The display's refresh period (platform/base/DisplayRefresh.h).
    Clock::duration period;
    // How long a frame waits for the window system at most: three refreshes.
    Clock::duration windowSystemWait;
    // How long the window system draws nothing before `tell` says so.
    Clock::duration quietBeforeTelling = std::chrono::seconds(1);
    // The clock read and the wait used; tests put a fake display clock here.
    std::function<Clock::time_point()> now;
    std::function<void(Clock::time_point)> waitUntil;
    // Where a stop of the window system's drawing and its return are told (the log).
    std::function<void(const std::string&)> tell;

private:
    void WaitForWindowSystem(Clock::time_point frameDue);

    std::optional<Clock::time_point> lastPresented_;
    WindowSystemPace windowSystem_;
    bool drawing_ = true;
    Clock::time_point stoppedAt_{};
    long framesNotShown_ = 0;
    bool toldStopped_ = false;
};

// A pacer also paced by the window system while the scope lasts.
class WindowSystemPaceScope {
public:
    WindowSystemPaceScope(FramePacer& pacer, FramePacer::WindowSystemPace pace) : pacer_(pacer)
    {
        pacer_.PaceAlsoBy(std::move(pace));
    }
    ~WindowSystemPaceScope() { pacer_.PaceAlsoBy({}); }
    WindowSystemPaceScope(const WindowSystemPaceScope&) = delete;
    WindowSystemPaceScope& operator=(const WindowSystemPaceScope&) = delete;

private:
    FramePacer& pacer_;
};
