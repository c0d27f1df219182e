#pragma once
#include <functional>

class QWidget;

// Mouse and keyboard input to the program's forms while a show runs. During a pause or a frame
// wait the input is held and handed on, in order, when the show lets the message loop run or
// returns; while a modal box or dialog of the program is open it is dropped, as a disabled
// owner window drops it. Everything else (paints, the window manager's pings and close
// requests, timers) always goes through, so a close request ends the program at once.
namespace InputGate {

// The form windows whose input is gated; a form registers its window once.
void AddForm(QWidget* window);
void RemoveForm(QWidget* window);

// While one lives, input to the forms is held for later.
class Holding {
public:
    Holding();
    ~Holding();
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;
};

// While one lives, input to the forms is dropped.
class Blocking {
public:
    Blocking();
    ~Blocking();
    Blocking(const Blocking&) = delete;
    Blocking& operator=(const Blocking&) = delete;
};

// While one lives, input to the forms is dropped, whatever else holds or blocks it: a kiosk
// that visitors cannot steer. `firstDropped` is told of the first click or key it drops.
class Locked {
public:
    explicit Locked(std::function<void()> firstDropped);
    ~Locked();
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

// Hands the held input on to the event queue, in the order it came.
void ReleaseHeld();

}  // namespace InputGate
