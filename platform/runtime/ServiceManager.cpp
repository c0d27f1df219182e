/*
 * Reports readiness, watchdog pings and stopping to systemd through sd_notify, and does so only
 * when NOTIFY_SOCKET is set and not empty. The constructor puts an event filter on the form's
 * widget to catch its first paint and, if the unit has a watchdog, starts a repeating timer. Both
 * messages go out from the event loop, so neither is sent while it stands still.
 */
#include "platform/runtime/ServiceManager.h"

#include "platform/base/Log.h"
#include "platform/forms/Form.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <systemd/sd-daemon.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>

namespace {

bool Managed()
{
    const char* socket = std::getenv("NOTIFY_SOCKET");
    return socket != nullptr && *socket != '\0';
}

// Sees the form's first paint: the first picture on the screen.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : window_(window) { window->installEventFilter(this); }
    ~FirstPaint() override
    {
        // The QPointer is null once the widget has been destroyed, so the filter is removed only
        // from a window that still exists.
        if (window_)
            window_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Paint && !told_) {
            // Set before the message is queued, so that later paints do not queue a second one.
            told_ = true;
            // After this paint has been handled, so that the picture is out.
            QTimer::singleShot(0, this, [] {
                sd_notify(0, "READY=1");
                LogInfo(LogTopic::Program, "told the service manager the booth is ready");
            });
        }
        // False passes the event on to the window; true would swallow its paint.
        return false;
    }

private:
    QPointer<QWidget> window_;
    bool told_ = false;
};

}  // namespace

struct ServiceManager::Watch {
    std::unique_ptr<FirstPaint> firstPaint;
    QTimer watchdog;
};

ServiceManager::ServiceManager(TForm& form) : watch_(std::make_unique<Watch>())
{
    if (!Managed())
        return;
    watch_->firstPaint = std::make_unique<FirstPaint>(form.Widget());
    std::uint64_t microseconds = 0;
    if (sd_watchdog_enabled(0, &microseconds) > 0 && microseconds > 0) {
        // Dividing microseconds by 2000 gives half the time in milliseconds: 30,000,000 becomes
        // 15,000 ms. The minimum of 1 avoids a zero interval, which would fire at every turn of
        // the loop.
        const auto interval = std::chrono::milliseconds(std::max<std::uint64_t>(1, microseconds / 2000));
        QObject::connect(&watch_->watchdog, &QTimer::timeout, [] { sd_notify(0, "WATCHDOG=1"); });
        watch_->watchdog.start(interval);
        LogInfo(LogTopic::Program, "pinging the service manager's watchdog every " + std::to_string(interval.count()) + " ms");
    }
}

ServiceManager::~ServiceManager()
{
    if (Managed())
        sd_notify(0, "STOPPING=1");
}
