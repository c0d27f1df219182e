#pragma once
#include <chrono>

class QEventLoop;

// The program's message loop, as a running show lets it turn. Input to the forms is gated
// (forms/InputGate.h): held during pauses and frame waits, handed on at a turn.

// A turn of the message loop: the input held back first, in the order it came, then every
// message waiting, each handled to its end (a click may run another show inside this call).
void HandleWaitingMessages();

// Lets the window system through without handing input to the program: repaints, the
// window manager's pings and close requests, timers. Input waits for a turn.
void HandleWindowSystemMessages();

// Waits for `duration` in the message loop, as a pause does: the windows keep painting and
// answering the window manager, input waits for a turn. Returns at once for zero or less.
void WaitHoldingInput(std::chrono::steady_clock::duration duration);

// Ends every wait running now at once: pauses, frame waits and boxes (a box as cancelled).
void EndWaits();

// Makes a nested loop a wait that EndWaits ends, for as long as the scope lives.
class EndableWait {
public:
    explicit EndableWait(QEventLoop& loop);
    ~EndableWait();
    EndableWait(const EndableWait&) = delete;
    EndableWait& operator=(const EndableWait&) = delete;

private:
    QEventLoop& loop_;
};
