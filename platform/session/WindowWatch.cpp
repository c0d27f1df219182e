/*
 * Calls a function once when the X server reports that the form's window has been destroyed. A
 * native event filter, installed only on the xcb platform, compares the window of each destroy
 * event with the widget's own until one matches; the destructor takes the filter out again.
 */
#include "platform/session/WindowWatch.h"

#include "platform/forms/Form.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <xcb/xcb.h>

struct WindowWatch::Filter : QAbstractNativeEventFilter {
    QPointer<QWidget> window;
    std::function<void()> destroyed;
    bool told = false;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (told || type != "xcb_generic_event_t" || !window)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The window's own structure events (Qt selects them) include its destruction.
        if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY) {
            const auto* destroy = static_cast<const xcb_destroy_notify_event_t*>(message);
            // internalWinId makes no new window, and the test for 0 keeps a widget without one
            // from matching.
            if (window->internalWinId() != 0 && destroy->window == xcb_window_t(window->internalWinId())) {
                // Set before the call, so that events handled while `destroyed` runs cannot call
                // it a second time.
                told = true;
                destroyed();
            }
        }
        return false;
    }
};

WindowWatch::WindowWatch(TForm& form, std::function<void()> destroyed) : filter_(std::make_unique<Filter>())
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    filter_->window = form.Widget();
    filter_->destroyed = std::move(destroyed);
    QCoreApplication::instance()->installNativeEventFilter(filter_.get());
}

WindowWatch::~WindowWatch()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(filter_.get());
}
