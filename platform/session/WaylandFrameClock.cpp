#include "platform/session/WaylandFrameClock.h"

#include "platform/forms/Form.h"
#include "platform/session/QtWayland.h"

#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <wayland-client.h>

#include <poll.h>

#include <algorithm>
#include <deque>

// Qt's own Wayland connection, with an event queue of the program's own for the callbacks, read
// the way libwayland lets several threads read one connection (Qt reads it on a thread of its
// own).
struct WaylandFrameClock::Connection {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    // The callbacks of the frames the compositor has not taken yet, oldest first.
    std::deque<wl_callback*> pending;
    QPointer<QWindow> window;

    ~Connection()
    {
        while (!pending.empty())
            Drop(pending.front());
        if (queue)
            wl_event_queue_destroy(queue);
    }

    void Drop(wl_callback* callback)
    {
        std::erase(pending, callback);
        wl_callback_destroy(callback);
    }
};

WaylandFrameClock::WaylandFrameClock(TForm& form) : connection_(std::make_unique<Connection>())
{
    wl_display* display = QtWaylandDisplay();
    if (!display)
        return;
    form.Widget()->winId();
    connection_->window = form.Widget()->windowHandle();
    connection_->display = display;
    connection_->queue = wl_display_create_queue(display);
}

WaylandFrameClock::~WaylandFrameClock() = default;

bool WaylandFrameClock::Available() const { return connection_->queue != nullptr; }

void WaylandFrameClock::AskForNextFrame()
{
    Connection& c = *connection_;
    wl_surface* surface = c.queue ? QtWaylandSurface(c.window) : nullptr;
    if (!surface)
        return;
    auto* wrapper = static_cast<wl_surface*>(wl_proxy_create_wrapper(surface));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), c.queue);
    wl_callback* callback = wl_surface_frame(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    static const wl_callback_listener listener = {
        [](void* data, wl_callback* done, uint32_t) { static_cast<Connection*>(data)->Drop(done); },
    };
    wl_callback_add_listener(callback, &listener, &c);
    c.pending.push_back(callback);
}

bool WaylandFrameClock::WaitForCompositor(std::chrono::milliseconds limit)
{
    Connection& c = *connection_;
    if (!c.queue)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (wl_display_dispatch_queue_pending(c.display, c.queue) < 0)
            break;
        if (c.pending.size() < 2)
            return true;
        if (wl_display_prepare_read_queue(c.display, c.queue) != 0)
            continue;  // events came for the queue meanwhile
        wl_display_flush(c.display);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{wl_display_get_fd(c.display), POLLIN, 0};
        // With no time left the socket is still looked at once: a zero limit asks only whether
        // the compositor has taken the frame by now.
        if (left.count() < 0 || poll(&readable, 1, int(left.count())) <= 0) {
            wl_display_cancel_read(c.display);
            break;
        }
        if (wl_display_read_events(c.display) < 0)
            break;
    }
    // Timed out, or the connection failed: the oldest frame is no longer waited for.
    if (!c.pending.empty())
        c.Drop(c.pending.front());
    return false;
}
