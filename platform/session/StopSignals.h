#pragma once
#include <functional>
#include <memory>

// Turns the signals that ask a program to stop (SIGTERM from a service manager or `kill`,
// SIGINT from a terminal's Ctrl+C, SIGHUP from a closed session) into a call from the message
// loop, so that the program ends as orderly as after a close request: the running show ends,
// the screen is let sleep again, the log says so.
class StopSignals {
public:
    explicit StopSignals(std::function<void(int signal)> stop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct Pipe;
    std::unique_ptr<Pipe> pipe_;
};
