#pragma once
#include <chrono>
#include <functional>
#include <optional>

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
    void WaitForRefresh();

    // The window system's own pace, where it has one: a wait for it to take the last frame,
    // and a request to be told when it takes the next.
    struct WindowSystemPace {
        std::function<void()> waitForLastFrame;
        std::function<void()> askForNextFrame;
    };
    void PaceAlsoBy(WindowSystemPace pace) { windowSystem_ = std::move(pace); }

    // The display's refresh period (platform/base/DisplayRefresh.h).
    Clock::duration period;
    // The clock read and the wait used; tests put a fake display clock here.
    std::function<Clock::time_point()> now;
    std::function<void(Clock::time_point)> waitUntil;

private:
    std::optional<Clock::time_point> lastPresented_;
    WindowSystemPace windowSystem_;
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
