#pragma once
#include <memory>

class QWindow;

// The Wayland compositor's idle inhibitor (zwp_idle_inhibit_manager_v1) on one window's
// surface: while held, the compositor neither blanks nor locks the screen, nor counts the
// session as idle, as long as that surface is shown. Qt makes a window's surface again when
// the window is hidden and shown; the inhibitor is then made again on the new surface.
// Available only on Qt's "wayland" platform under a compositor that offers the protocol.
class WaylandIdleInhibitor {
public:
    WaylandIdleInhibitor();
    ~WaylandIdleInhibitor();
    WaylandIdleInhibitor(const WaylandIdleInhibitor&) = delete;
    WaylandIdleInhibitor& operator=(const WaylandIdleInhibitor&) = delete;

    // Whether the compositor offers the idle inhibitor.
    bool Available() const;
    // The window whose surface is held; the hold moves to it when it changes.
    void SetWindow(QWindow* window);
    // False, with nothing held, when there is no window or surface to hold on.
    bool Hold();
    void Release();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};
