#include "platform/session/SystemdNotifier.h"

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
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

bool Managed()
{
    const char* socket = std::getenv("NOTIFY_SOCKET");
    return socket != nullptr && *socket != '\0';
}

// The watchdog period systemd asks for, in microseconds, or 0. systemd names the process that
// must ping (WATCHDOG_PID): the booth itself, or, when a kiosk compositor runs the booth as its
// child (with NotifyAccess=all), that compositor, the booth's parent.
std::uint64_t WatchdogMicroseconds()
{
    std::uint64_t microseconds = 0;
    if (sd_watchdog_enabled(0, &microseconds) > 0)
        return microseconds;
    const char* pid = std::getenv("WATCHDOG_PID");
    const char* usec = std::getenv("WATCHDOG_USEC");
    if (!pid || !usec || std::strtoll(pid, nullptr, 10) != static_cast<long long>(getppid()))
        return 0;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(usec, &end, 10);
    return end != usec && *end == '\0' ? parsed : 0;
}

// Tells systemd `state`; the log says so, or why it could not be told. sd_notify returns a
// negative error code when it fails, and 0 when nobody listens.
bool Notify(const char* state, const std::string& what)
{
    const int told = sd_notify(0, state);
    if (told > 0) {
        LogInfo(LogTopic::Program, "told systemd " + what);
        return true;
    }
    LogWarning(LogTopic::Program, "could not tell systemd " + what + ": " +
                                      (told < 0 ? std::string(std::strerror(-told)) : std::string("NOTIFY_SOCKET is not set")));
    return false;
}

// Sees the form's first paint: the first picture on the screen.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QWidget* window) : window_(window) { window->installEventFilter(this); }
    ~FirstPaint() override
    {
        if (window_)
            window_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Paint && !told_) {
            told_ = true;
            // After this paint has been handled, so that the picture is out.
            QTimer::singleShot(0, this, [] { Notify("READY=1", "the booth is ready"); });
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    bool told_ = false;
};

}  // namespace

struct SystemdNotifier::Watch {
    std::unique_ptr<FirstPaint> firstPaint;
    QTimer watchdog;
    bool pingFailed = false;
    bool standingStill = false;
};

SystemdNotifier::SystemdNotifier(TForm& form, Picture picture) : watch_(std::make_unique<Watch>())
{
    if (!Managed())
        return;
    watch_->firstPaint = std::make_unique<FirstPaint>(form.Widget());
    const std::uint64_t microseconds = WatchdogMicroseconds();
    if (microseconds > 0) {
        const auto interval = std::chrono::milliseconds(std::max<std::uint64_t>(1, microseconds / 2000));
        QObject::connect(&watch_->watchdog, &QTimer::timeout, [this, interval, picture = std::move(picture)] {
            if (picture.alive && !picture.alive(interval)) {
                if (!watch_->standingStill)
                    LogError(LogTopic::Program, (picture.what ? picture.what() : std::string("the picture")) +
                                                    " has stood still for over " + std::to_string(interval.count()) +
                                                    " ms: systemd's watchdog is no longer pinged and will restart the booth");
                watch_->standingStill = true;
                return;
            }
            if (watch_->standingStill)
                LogInfo(LogTopic::Program, "the picture lives again: systemd's watchdog is pinged again");
            watch_->standingStill = false;
            // A failed ping is said once, not at every interval.
            const int told = sd_notify(0, "WATCHDOG=1");
            if (told <= 0 && !watch_->pingFailed) {
                watch_->pingFailed = true;
                LogWarning(LogTopic::Program, "could not ping systemd's watchdog: " +
                                                  (told < 0 ? std::string(std::strerror(-told)) : std::string("no socket")));
            } else if (told > 0) {
                watch_->pingFailed = false;
            }
        });
        watch_->watchdog.start(interval);
        LogInfo(LogTopic::Program, "pinging systemd's watchdog every " + std::to_string(interval.count()) + " ms");
    }
}

SystemdNotifier::~SystemdNotifier()
{
    if (Managed())
        Notify("STOPPING=1", "the booth is stopping");
}
