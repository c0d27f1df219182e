#pragma once
#include <functional>
#include <memory>
#include <string>

// Tells when the toolkit ends the program because its display connection broke, which it does
// without ever returning to the program: Qt's xcb platform warns "The X11 connection broke …"
// and calls exit(1); its wayland platform warns "The Wayland connection broke …" and calls
// _exit(1), so that no destructor, and no handler of exit(), runs there.
//
// While one lives, `lost(why, onOwnThread)` is called once before the process ends that way:
// at the Wayland warning, on the thread that logged it; at exit(), on the thread that called it,
// after which the process ends at once with exit code 1 (whatever exit() was given, so that the
// code the program states is the code it ends with). `why` is the toolkit's warning (or, at an
// exit() without one, a line that says so); `onOwnThread` says whether the call comes on the
// thread that made this object, where the program's own state may be touched. Ending the object
// (the program's ordinary end) ends the watch.
class DisplayLoss {
public:
    explicit DisplayLoss(std::function<void(const std::string& why, bool onOwnThread)> lost);
    ~DisplayLoss();
    DisplayLoss(const DisplayLoss&) = delete;
    DisplayLoss& operator=(const DisplayLoss&) = delete;

    static constexpr int kExitCode = 1;

    struct Watch;  // what the handler of exit() reads

private:
    std::unique_ptr<Watch> watch_;
};
