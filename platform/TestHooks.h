#pragma once
#include <functional>
#include <string>

class TFont;

// Stand-ins for the waits and modal dialogs of the application services. When a hook is set
// it is called instead: nothing waits and no dialog opens. Texts are Big5 bytes.
struct TestHooks {
    // Called instead of waiting; the argument is the pause in milliseconds.
    std::function<void(unsigned milliseconds)> sleep;
    // Called instead of a message box (an error box when `error` is true).
    std::function<void(const std::string& caption, const std::string& text, bool error)> messageBox;
    // Called instead of the font dialog, with the font to start from and to write the choice
    // back to; returns true for OK.
    std::function<bool(TFont& font)> fontDialog;
};

TestHooks& Hooks();
