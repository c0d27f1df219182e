#pragma once

class QWindow;
struct wl_display;
struct wl_surface;

// What Qt's wayland platform holds of the Wayland connection, through its platform native
// interface (Qt 6.4 has no public one): none on any other platform.
wl_display* QtWaylandDisplay();
// The window's surface as Qt holds it now; none before Qt made it or once it is gone.
wl_surface* QtWaylandSurface(QWindow* window);
