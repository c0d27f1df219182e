#pragma once
#include <functional>
#include <memory>

// Turns the signals that ask a program to stop (SIGTERM from a service manager or `kill`,
// SIGINT from a terminal's Ctrl+C, SIGHUP from a closed session) into a call from the message
// loop, so that the program ends as orderly as after a close request: the running show ends,
// the screen is let sleep again, the log says so. When `reload` is given, SIGUSR1 (systemctl
// reload, `pkill -USR1 -x booth`) is turned into a call to it from the message loop too.
class ProgramSignals {
public:
    explicit ProgramSignals(std::function<void(int signal)> stop, std::function<void()> reload = {});
    ~ProgramSignals();
    ProgramSignals(const ProgramSignals&) = delete;
    ProgramSignals& operator=(const ProgramSignals&) = delete;

private:
    struct Pipe;
    std::unique_ptr<Pipe> pipe_;
};
