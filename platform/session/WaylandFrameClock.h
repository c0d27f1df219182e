#pragma once
#include <chrono>
#include <memory>

class TForm;

// The Wayland compositor's own pace for one window: before a frame is presented the window's
// surface asks for a frame callback, and the next frame waits until the compositor has sent
// it, that is, until it has used the last frame. Bounded, so that a window the compositor no
// longer draws (hidden, on a switched-off output) still gets its frames, only slower.
// Available only on Qt's "wayland" platform.
class WaylandFrameClock {
public:
    explicit WaylandFrameClock(TForm& form);
    ~WaylandFrameClock();
    WaylandFrameClock(const WaylandFrameClock&) = delete;
    WaylandFrameClock& operator=(const WaylandFrameClock&) = delete;

    bool Available() const;
    // Waits at most `limit` for the callback of the last frame asked for; false when it did
    // not come (the request is then dropped).
    bool WaitForCompositor(std::chrono::milliseconds limit);
    // Asks for a callback with the window's next commit.
    void AskForNextFrame();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};
