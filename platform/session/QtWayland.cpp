/*
 * Both functions look up a raw Wayland handle by its key in Qt's platform native interface; the
 * display is null on other platforms, the surface while the window has no platform window.
 */
#include "platform/session/QtWayland.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

wl_display* QtWaylandDisplay()
{
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    return native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
}

wl_surface* QtWaylandSurface(QWindow* window)
{
    if (!window || !window->handle())
        return nullptr;
    return static_cast<wl_surface*>(QGuiApplication::platformNativeInterface()->nativeResourceForWindow("surface", window));
}
