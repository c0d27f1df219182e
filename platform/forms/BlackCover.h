#pragma once
#include <functional>
#include <memory>

class TForm;

// A black sheet over the whole of a form's window, panel included, with no mouse pointer over
// it: the booth while it is closed. A click on it takes it away (the window shows as always)
// and is told to `uncovered`.
class BlackCover {
public:
    BlackCover(TForm& form, std::function<void()> uncovered);
    ~BlackCover();
    BlackCover(const BlackCover&) = delete;
    BlackCover& operator=(const BlackCover&) = delete;

    void Cover();
    void Uncover();
    bool Covering() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
