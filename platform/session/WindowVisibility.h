#pragma once
#include "platform/session/PictureSight.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class TForm;

// Watches whether the form's window can be seen on the X display: the booth's picture counts
// only while the window is mapped, not minimised and not fully covered (the last where the X
// server reports it: VisibilityNotify, without a compositing manager). Running by itself, the
// booth maps and raises its window again when another program or a visitor hid it, and tries
// again every second while it stays hidden (each hiding and each return logged). On other
// platforms the window always counts as seen.
class WindowVisibility {
public:
    struct Settings {
        // Map and raise the window again when it hides.
        bool bringBack = false;
        // Whether the program still wants its window (not while it closes); null: always.
        std::function<bool()> wanted;
    };

    WindowVisibility(TForm& form, Settings settings);
    ~WindowVisibility();
    WindowVisibility(const WindowVisibility&) = delete;
    WindowVisibility& operator=(const WindowVisibility&) = delete;

    const PictureSight& Sight() const;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};
