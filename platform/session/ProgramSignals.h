#pragma once
#include <functional>
#include <memory>

// Turns the signals that ask a program to stop (SIGTERM from a service manager or `kill`,
// SIGINT from a terminal's Ctrl+C, SIGHUP from a closed session) into a call from the message
// loop, so that the program ends as orderly as after a close request: the running show ends,
// the screen is let sleep again, the log says so. When `reload` is given, SIGUSR1 (systemctl
// reload, `pkill -USR1 -x booth`) is turned into a call to it from the message loop too.
//
// CatchEarly, called first thing, takes all four signals at once: one that comes while the
// program starts (before a ProgramSignals exists) waits for it, and is then handled as it
// would be later, rather than ending the program by the signal's default action.
class ProgramSignals {
public:
    // Takes SIGTERM, SIGINT, SIGHUP and SIGUSR1 from now on (and unblocks them, should the
    // parent have left them blocked); what comes waits for the ProgramSignals to be made.
    // Without a message loop, none is acted on.
    static void CatchEarly();

    explicit ProgramSignals(std::function<void(int signal)> stop, std::function<void()> reload = {});
    ~ProgramSignals();
    ProgramSignals(const ProgramSignals&) = delete;
    ProgramSignals& operator=(const ProgramSignals&) = delete;

private:
    struct Pipe;
    std::unique_ptr<Pipe> pipe_;
};
