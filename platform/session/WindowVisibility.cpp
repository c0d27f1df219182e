/*
 * Follows the X events of one window to keep its PictureSight up to date, and can map and raise
 * the window again when it goes out of sight. The native event filter picks out the window's own
 * events and passes them to Hide, which records the reason, logs the step between seen and hidden,
 * and starts or stops a timer. The timer calls BringBack, which starts it again while the window
 * stays hidden and wanted. On platforms other than xcb no filter is installed, so the sight keeps
 * its initial state.
 */
#include "platform/session/WindowVisibility.h"

#include "platform/base/Log.h"
#include "platform/forms/Form.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How often a hidden window is brought back again while it stays hidden.
constexpr std::chrono::milliseconds kBringBackEvery{1000};
// A window unmapped and then destroyed (xdotool windowclose) is not brought back: the bringing
// back waits this long for the destruction's news.
constexpr std::chrono::milliseconds kBringBackAfter{100};

// Waits for the server's answer; a failed request gives XCB_ATOM_NONE. The 0 lets the server
// create a name it does not know yet, so the atom is valid even before a window manager has used
// it.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::string Millis(std::chrono::milliseconds span) { return std::to_string(span.count()) + " ms"; }

}  // namespace

struct WindowVisibility::Watch : QAbstractNativeEventFilter {
    TForm* form = nullptr;
    QPointer<QWidget> widget;
    Settings settings;
    xcb_connection_t* connection = nullptr;
    xcb_atom_t netWmState = XCB_ATOM_NONE, hiddenAtom = XCB_ATOM_NONE, maximisedVert = XCB_ATOM_NONE,
               maximisedHorz = XCB_ATOM_NONE, fullScreenAtom = XCB_ATOM_NONE;
    xcb_window_t selected = 0;  // the window whose visibility changes are asked for
    PictureSight sight;
    // Not cleared again: from then on Wanted is false and the window is left alone.
    bool destroyed = false;
    bool triedToBringBack = false;  // in this hiding: the log says the first try only
    QTimer bringBack;

    // internalWinId, unlike winId, does not create a native window as a side effect; 0 means there
    // is none yet.
    xcb_window_t Window() const { return widget && widget->internalWinId() ? xcb_window_t(widget->internalWinId()) : 0; }

    // Qt asks for the window's structure and property changes; visibility changes are added to
    // what it asks for (the event mask is the program's, one for its whole connection).
    void SelectVisibility(xcb_window_t window)
    {
        // Called for each X event while there is a window, so this test keeps the round trip below
        // to once per window id.
        if (window == selected)
            return;
        selected = window;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
        if (!attributes)
            return;
        // The request replaces the whole mask, so the bits Qt has set must be sent along, or its
        // structure and property events would stop.
        const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
        std::free(attributes);
        xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }

    bool Minimised(xcb_window_t window) const
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, netWmState, XCB_ATOM_ATOM, 0, 32), nullptr);
        bool hidden = false;
        if (reply && reply->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            // The length is in bytes: 8 bytes are two atoms. A window without the property gives a
            // reply of format 0, which counts as not minimised.
            const int count = xcb_get_property_value_length(reply) / 4;
            for (int i = 0; i < count; ++i)
                hidden = hidden || atoms[i] == hiddenAtom;
        }
        std::free(reply);
        return hidden;
    }

    void Hide(PictureSight::Hiding why, bool hidden)
    {
        const auto now = Clock::now();
        // Read before Set, which changes both. Only a step between seen and hidden logs or touches
        // the timer; a second reason for a window already hidden is just recorded.
        const bool wasSeen = sight.Seen();
        const auto hiddenFor = sight.HiddenFor(now);
        sight.Set(why, hidden, now);
        if (wasSeen && !sight.Seen()) {
            triedToBringBack = false;
            LogWarning(LogTopic::Screen, "the window is " + sight.Why() + ": nobody sees the booth" +
                                             (settings.bringBack ? "; it maps and raises its window again" : ""));
            if (settings.bringBack)
                bringBack.start(kBringBackAfter);
        } else if (!wasSeen && sight.Seen()) {
            LogInfo(LogTopic::Screen, "the window is seen again after " + Millis(hiddenFor));
            bringBack.stop();
        }
    }

    // isVisible tells what the program asked of Qt: after its own hide() it is false, so an
    // unmapping of its own making is neither recorded nor undone.
    bool Wanted() const { return widget && widget->isVisible() && !destroyed && (!settings.wanted || settings.wanted()); }

    // Maps the window (a withdrawn one is managed afresh, in the state its form asks for; a
    // minimised one is restored by its window manager), raises it and asks for the focus.
    void BringBack()
    {
        const xcb_window_t window = Window();
        // Asked again here, as things may have changed while the timer ran. Returning leaves the
        // timer stopped, which ends the tries for this hiding.
        if (sight.Seen() || !window || !Wanted())
            return;
        if (!std::exchange(triedToBringBack, true))
            LogInfo(LogTopic::Screen, "bringing the window back (" + sight.Why() + " for " + Millis(sight.HiddenFor(Clock::now())) +
                                          ")");
        // A window manager reads the state when it starts to manage a window, so it has to be
        // written before the mapping. For wsNormal the list is empty, which clears what an earlier
        // state left.
        if (sight.Hidden(PictureSight::kUnmapped) && !sight.Hidden(PictureSight::kMinimised)) {
            std::vector<xcb_atom_t> state;
            if (form->WindowState() == wsMaximized)
                state = {maximisedVert, maximisedHorz};
            else if (form->WindowState() == wsFullScreen)
                state = {fullScreenAtom};
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                                std::uint32_t(state.size()), state.data());
        }
        // Does nothing to a window that is still mapped; for one that is only covered, the raise
        // below does the work.
        xcb_map_window(connection, window);
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(connection);
        if (QWindow* handle = widget->windowHandle())
            handle->requestActivate();
        // Set without knowing whether the try worked: if it did, the event that makes the window
        // seen stops the timer through Hide, otherwise the next try comes a second later.
        bringBack.start(kBringBackEvery);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const xcb_window_t window = Window();
        if (!window)
            return false;
        // Done here and not in the constructor, because the native window may be created, or
        // replaced by another, later on.
        SelectVisibility(window);
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks an event another client sent; without it, 146 is read as 18, an
        // UnmapNotify.
        switch (event->response_type & 0x7F) {
        case XCB_UNMAP_NOTIFY:
            if (static_cast<const xcb_unmap_notify_event_t*>(message)->window == window && Wanted()) {
                // The minimising is recorded first, so that the log line written at the first
                // reason can name it. BringBack needs both reasons to tell a minimised window from
                // a withdrawn one.
                Hide(PictureSight::kMinimised, Minimised(window));
                Hide(PictureSight::kUnmapped, true);
            }
            break;
        case XCB_MAP_NOTIFY:
            if (static_cast<const xcb_map_notify_event_t*>(message)->window == window) {
                // Not tied to Wanted: a return is recorded in any case. Whether the window is
                // covered is left to VisibilityNotify.
                Hide(PictureSight::kMinimised, false);
                Hide(PictureSight::kUnmapped, false);
            }
            break;
        case XCB_VISIBILITY_NOTIFY: {
            const auto* visibility = static_cast<const xcb_visibility_notify_event_t*>(message);
            if (visibility->window == window)
                Hide(PictureSight::kCovered, visibility->state == XCB_VISIBILITY_FULLY_OBSCURED);
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
            // The state may be written after the unmapping, so this puts the reason right when it
            // comes later.
            if (property->window == window && property->atom == netWmState && Wanted())
                Hide(PictureSight::kMinimised, Minimised(window));
            break;
        }
        case XCB_DESTROY_NOTIFY:
            // Only noted: a timer already started by the unmapping still fires, and BringBack then
            // gives up because Wanted is false.
            if (static_cast<const xcb_destroy_notify_event_t*>(message)->window == window)
                destroyed = true;
            break;
        default:
            break;
        }
        return false;
    }
};

WindowVisibility::WindowVisibility(TForm& form, Settings settings) : watch_(std::make_unique<Watch>())
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    Watch& watch = *watch_;
    watch.form = &form;
    watch.widget = form.Widget();
    watch.settings = std::move(settings);
    watch.connection = x11->connection();
    watch.netWmState = Atom(watch.connection, "_NET_WM_STATE");
    watch.hiddenAtom = Atom(watch.connection, "_NET_WM_STATE_HIDDEN");
    watch.maximisedVert = Atom(watch.connection, "_NET_WM_STATE_MAXIMIZED_VERT");
    watch.maximisedHorz = Atom(watch.connection, "_NET_WM_STATE_MAXIMIZED_HORZ");
    watch.fullScreenAtom = Atom(watch.connection, "_NET_WM_STATE_FULLSCREEN");
    // Single shot because the pause changes: 100 ms before the first try, 1000 ms after each one.
    watch.bringBack.setSingleShot(true);
    QObject::connect(&watch.bringBack, &QTimer::timeout, [&watch] { watch.BringBack(); });
    QCoreApplication::instance()->installNativeEventFilter(watch_.get());
}

WindowVisibility::~WindowVisibility()
{
    // The application object may be gone already when this is destroyed at exit.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(watch_.get());
}

const PictureSight& WindowVisibility::Sight() const { return watch_->sight; }
