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
    // presentation at the earliest. The first frame goes at once.
    void WaitForRefresh();

    // The display's refresh period (platform/base/DisplayRefresh.h).
    Clock::duration period;
    // The clock read and the wait used; tests put a fake display clock here.
    std::function<Clock::time_point()> now;
    std::function<void(Clock::time_point)> waitUntil;

private:
    std::optional<Clock::time_point> lastPresented_;
};
