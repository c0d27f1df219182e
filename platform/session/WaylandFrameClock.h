#pragma once
#include <chrono>
#include <memory>

class TForm;

// The Wayland compositor's own pace for one window: each frame presented asks for a frame
// callback, and a frame waits while two frames the compositor has not taken yet are in flight,
// so the window never runs more than one frame ahead of the compositor (waiting for the very
// last frame instead would leave the compositor's next repaint without a new frame whenever
// drawing takes a while). Bounded, so that a window the compositor no longer draws (hidden, on
// a sleeping output) still gets its frames. Available only on Qt's "wayland" platform.
class WaylandFrameClock {
public:
    explicit WaylandFrameClock(TForm& form);
    ~WaylandFrameClock();
    WaylandFrameClock(const WaylandFrameClock&) = delete;
    WaylandFrameClock& operator=(const WaylandFrameClock&) = delete;

    bool Available() const;
    // Waits at most `limit` (zero: only looks) until at most one frame is in flight; false when
    // the compositor did not take one in time (the oldest request is then dropped).
    bool WaitForCompositor(std::chrono::milliseconds limit);
    // Asks for a callback with the window's next commit.
    void AskForNextFrame();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};
