/*
 * Keeps an idle inhibitor on a window's surface for as long as its caller wants one. The caller's
 * wish (`held`) is kept apart from the protocol object (`inhibitor`), so the object can go and
 * come back with the surface while the wish stands. Holding, releasing, changing the window and
 * Qt's surface events all work through Create and Destroy. The manager is bound while the
 * connection is constructed, and without it Create makes nothing.
 */
#include "platform/session/WaylandIdleInhibitor.h"

#include "platform/base/Log.h"
#include "platform/session/QtWayland.h"

#include <QEvent>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QWindow>

#include <wayland-client.h>
#include <wayland-protocols/idle-inhibit-unstable-v1-client-protocol.h>

#include <cstring>

// Qt's own Wayland connection, with an event queue of the program's own for the registry, so
// that binding the manager never dispatches Qt's events out of turn.
struct WaylandIdleInhibitor::Connection : QObject {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    wl_registry* registry = nullptr;
    zwp_idle_inhibit_manager_v1* manager = nullptr;
    zwp_idle_inhibitor_v1* inhibitor = nullptr;
    QPointer<QWindow> window;
    // Outlives the inhibitor: after a Hold that found no surface it stays true, and the next
    // SurfaceCreated event makes the inhibitor then.
    bool held = false;

    Connection()
    {
        display = QtWaylandDisplay();
        if (!display)
            return;
        queue = wl_display_create_queue(display);
        // The registry takes its queue from the wrapper it is made through. Were the queue set on
        // the registry afterwards, its first events could already have landed on the default
        // queue, which is Qt's.
        auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue);
        registry = wl_display_get_registry(wrapper);
        wl_proxy_wrapper_destroy(wrapper);
        static const wl_registry_listener listener = {
            [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
                auto* self = static_cast<Connection*>(data);
                if (!self->manager && std::strcmp(interface, zwp_idle_inhibit_manager_v1_interface.name) == 0)
                    self->manager = static_cast<zwp_idle_inhibit_manager_v1*>(
                        wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
            },
            [](void*, wl_registry*, uint32_t) {},
        };
        wl_registry_add_listener(registry, &listener, this);
        // Runs the listener above before the constructor returns, so `manager` is either bound by
        // now or stays null.
        if (wl_display_roundtrip_queue(display, queue) < 0)
            LogWarning(LogTopic::Screen, "could not ask the Wayland compositor for its idle inhibitor");
    }

    ~Connection() override
    {
        // The order matters: the inhibitor goes before its manager, and the proxies before the
        // queue their events go to. The last flush sends the destroy requests, since the display
        // is Qt's and is not closed here.
        Destroy();
        if (manager)
            zwp_idle_inhibit_manager_v1_destroy(manager);
        if (registry)
            wl_registry_destroy(registry);
        if (queue)
            wl_event_queue_destroy(queue);
        if (display)
            wl_display_flush(display);
    }

    bool Create()
    {
        wl_surface* surface = QtWaylandSurface(window);
        // Asking again is harmless: an inhibitor that exists is answered with true and no second
        // one is made.
        if (!manager || !surface || inhibitor)
            return inhibitor != nullptr;
        inhibitor = zwp_idle_inhibit_manager_v1_create_inhibitor(manager, surface);
        wl_display_flush(display);
        return inhibitor != nullptr;
    }

    void Destroy()
    {
        if (!inhibitor)
            return;
        zwp_idle_inhibitor_v1_destroy(inhibitor);
        inhibitor = nullptr;
        wl_display_flush(display);
    }

    // Qt makes and destroys the window's surface with its platform window.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window && event->type() == QEvent::PlatformSurface) {
            const auto type = static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType();
            if (type == QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
                // `held` is left alone, so the inhibitor comes back with the next surface.
                Destroy();
            } else if (type == QPlatformSurfaceEvent::SurfaceCreated && held) {
                // The surface exists once the event has been handled.
                QMetaObject::invokeMethod(this, [this] {
                    // Looked at again because a Release may have come between the event and this
                    // queued call.
                    if (held && Create())
                        LogInfo(LogTopic::Screen, "the idle inhibitor made again on the window's new surface");
                }, Qt::QueuedConnection);
            }
        }
        return false;
    }
};

WaylandIdleInhibitor::WaylandIdleInhibitor() : connection_(std::make_unique<Connection>()) {}

WaylandIdleInhibitor::~WaylandIdleInhibitor() = default;

bool WaylandIdleInhibitor::Available() const { return connection_->manager != nullptr; }

void WaylandIdleInhibitor::SetWindow(QWindow* window)
{
    Connection& c = *connection_;
    if (c.window == window)
        return;
    // Must come before the window changes: Create would otherwise find the old inhibitor, answer
    // true and leave the hold on the old surface.
    c.Destroy();
    if (c.window)
        c.window->removeEventFilter(&c);
    c.window = window;
    if (window)
        window->installEventFilter(&c);
    if (c.held)
        c.Create();
}

bool WaylandIdleInhibitor::Hold()
{
    connection_->held = true;
    return connection_->Create();
}

void WaylandIdleInhibitor::Release()
{
    connection_->held = false;
    connection_->Destroy();
}
