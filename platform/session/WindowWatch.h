#pragma once
#include <functional>
#include <memory>

class TForm;

// Tells when another program destroys the form's window on the X display (xdotool
// windowclose, a killed window manager's cleanup): the program is left with no window, and
// must not go on drawing into nothing. On other platforms it tells nothing.
class WindowWatch {
public:
    WindowWatch(TForm& form, std::function<void()> destroyed);
    ~WindowWatch();
    WindowWatch(const WindowWatch&) = delete;
    WindowWatch& operator=(const WindowWatch&) = delete;

private:
    struct Filter;
    std::unique_ptr<Filter> filter_;
};
