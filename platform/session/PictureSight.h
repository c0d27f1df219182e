#pragma once
#include <chrono>
#include <string>

// Whether the booth's picture can be seen: its window mapped, not minimised and not fully
// covered by another, and since when it cannot. No window system here: the window's watch
// tells it what happens, and the watchdog asks it.
class PictureSight {
public:
    using Clock = std::chrono::steady_clock;
    enum Hiding : unsigned { kUnmapped = 1, kMinimised = 2, kCovered = 4 };

    // The window hides for `why`, or no longer does, at `now`.
    void Set(Hiding why, bool hidden, Clock::time_point now);
    bool Seen() const { return hiding_ == 0; }
    bool Hidden(Hiding why) const { return (hiding_ & why) != 0; }
    // Whether the picture counts as alive for the watchdog at `now`: seen, or hidden for no
    // longer than `within` (the while the booth has to bring it back); hidden for exactly
    // `within` still counts.
    bool SeenWithin(std::chrono::milliseconds within, Clock::time_point now) const;
    // How long it has been hidden at `now`; zero when seen.
    std::chrono::milliseconds HiddenFor(Clock::time_point now) const;
    // Why it cannot be seen, for the log: "minimised", "unmapped", "covered by another window"
    // (the first that holds, in that order); empty when seen.
    std::string Why() const;

private:
    unsigned hiding_ = 0;
    Clock::time_point hiddenSince_;
};
