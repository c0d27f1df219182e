#pragma once
#include <chrono>
#include <deque>
#include <map>
#include <string>
#include <utility>

// Failures counted by the address they came from: `allowed` of them within `window` (its edge
// included) shut the address out for `shutFor`. Whatever has left its window is dropped at
// every call, so the record never holds more than the addresses that failed within the last
// window or are shut out now, however many addresses come and go.
class AddressShutOut {
public:
    using Clock = std::chrono::steady_clock;

    AddressShutOut(int allowed, Clock::duration window, Clock::duration shutFor);

    // Whether `address` is shut out at `now`.
    bool IsShutOut(const std::string& address, Clock::time_point now);
    // Counts a failure from `address` at `now`; true when it is the one that shuts it out (its
    // failures are then forgotten).
    bool CountFailure(const std::string& address, Clock::time_point now);
    // The addresses the record holds: with failures in their window, or shut out.
    std::size_t AddressesHeld() const;

private:
    void Prune(Clock::time_point now);

    int allowed_;
    Clock::duration window_, shutFor_;
    std::map<std::string, std::deque<Clock::time_point>> failures_;
    std::deque<std::pair<Clock::time_point, std::string>> failureOrder_;  // every failure, oldest first
    std::map<std::string, Clock::time_point> shutUntil_;
    std::deque<std::pair<Clock::time_point, std::string>> shutOrder_;  // every shut-out's end, soonest first
};
