#pragma once
#include <chrono>
#include <functional>
#include <memory>

// Calls a function once from the message loop after a delay (also from the nested loops of a
// show's pauses and boxes). Starting it again replaces the earlier delay; it is stopped when
// it goes away.
class OneShotTimer {
public:
    explicit OneShotTimer(std::function<void()> call);
    ~OneShotTimer();
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    void StartIn(std::chrono::milliseconds delay);
    void Stop();
    bool Active() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
