/*
 * A count of holds drives everything here: the first Hold runs Inhibit, and the last Release, or
 * the destructor, runs UnInhibit. Inhibit asks one D-Bus service, then adds the X extension and
 * the Wayland inhibitor where they are available. What was obtained is recorded in Backends, and
 * UnInhibit takes back just that. The D-Bus calls block the calling thread, so a slow service
 * delays Hold and Release.
 */
#include "platform/session/ScreenAwake.h"

#include "platform/base/Log.h"
#include "platform/forms/Form.h"
#include "platform/session/WaylandIdleInhibitor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QGuiApplication>
#include <QScreen>
#include <QVariantMap>
#include <QWidget>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <optional>

namespace {

// The longest wait for the answer to one Inhibit, UnInhibit or Close call, after which it counts
// as failed.
constexpr int kDBusTimeoutMs = 3000;
const char kScreenSaverService[] = "org.freedesktop.ScreenSaver";
const char kPortalService[] = "org.freedesktop.portal.Desktop";
// The portal's inhibit flag for idleness (the session going idle blanks the screen).
constexpr unsigned kPortalInhibitIdle = 8;

// Asks the bus whether the name has an owner at this moment; a service that is installed but not
// running counts as absent. Without a session bus the answer is false.
bool ServiceOnSessionBus(const char* service)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(QString::fromLatin1(service));
    return registered.isValid() && registered.value();
}

// Whether a call was answered without an error; the error's message in `error` if not.
bool Answered(const QDBusMessage& reply, std::string& error)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return true;
    error = reply.errorMessage().toStdString();
    // An error reply may carry no text; its name, such as org.freedesktop.DBus.Error.NoReply, then
    // keeps the log line from ending in nothing.
    if (error.empty())
        error = reply.errorName().toStdString();
    return false;
}

// The session's screen saver service: Inhibit gives a cookie that UnInhibit takes back.
class ScreenSaverService {
public:
    bool Inhibit(const std::string& application, const std::string& reason, std::string& error)
    {
        // The service is registered at two paths; the standard one is /org/freedesktop/ScreenSaver.
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, "/org/freedesktop/ScreenSaver",
                                                           kScreenSaverService, "Inhibit");
        call << QString::fromStdString(application) << QString::fromStdString(reason);
        const QDBusReply<uint> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kDBusTimeoutMs);
        if (!reply.isValid()) {
            error = reply.error().message().toStdString();
            return false;
        }
        // Stored only on success, so a set cookie means there is an inhibition to take back.
        cookie_ = reply.value();
        return true;
    }
    // False, with `error`, when the service did not take the cookie back.
    bool UnInhibit(std::string& error)
    {
        if (!cookie_)
            return true;
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, "/org/freedesktop/ScreenSaver",
                                                           kScreenSaverService, "UnInhibit");
        call << *cookie_;
        // Forgotten before the answer is known: the message already carries the number, and a
        // second UnInhibit returns true without calling the service again, even if this one fails.
        cookie_.reset();
        return Answered(QDBusConnection::sessionBus().call(call, QDBus::Block, kDBusTimeoutMs), error);
    }
    std::optional<uint> Cookie() const { return cookie_; }

private:
    // Empty while nothing is inhibited; being optional, it lets a cookie of 0 still count as held.
    std::optional<uint> cookie_;
};

// The desktop portal: Inhibit gives a request object whose Close takes it back.
class PortalInhibit {
public:
    bool Inhibit(const std::string& reason, std::string& error)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, "/org/freedesktop/portal/desktop",
                                                           "org.freedesktop.portal.Inhibit", "Inhibit");
        QVariantMap options;
        options.insert(QStringLiteral("reason"), QString::fromStdString(reason));
        // The order and types must match the portal's method: a string, an unsigned flag word and
        // a map of options.
        call << QString() << kPortalInhibitIdle << options;
        const QDBusReply<QDBusObjectPath> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kDBusTimeoutMs);
        if (!reply.isValid()) {
            error = reply.error().message().toStdString();
            return false;
        }
        // This path is the only handle on the inhibition; Close is called on it later.
        request_ = reply.value().path();
        return true;
    }
    // False, with `error`, when the portal did not close the request.
    bool UnInhibit(std::string& error)
    {
        if (request_.isEmpty())
            return true;
        QDBusMessage call =
            QDBusMessage::createMethodCall(kPortalService, request_, "org.freedesktop.portal.Request", "Close");
        // The message has its own copy of the path, so clearing it here only makes a second
        // UnInhibit do nothing.
        request_.clear();
        return Answered(QDBusConnection::sessionBus().call(call, QDBus::Block, kDBusTimeoutMs), error);
    }

private:
    QString request_;
};

// The X screen saver extension, on a connection of the program's own.
class XScreenSaverSuspension {
public:
    XScreenSaverSuspension()
    {
        // On any other Qt platform display_ stays null, even if an X server could be reached, and
        // Suspend then does nothing.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return;
        int opcode = 0, event = 0, error = 0, major = 0, minor = 0;
        // Xwayland has its own extension from version 23; before, only its outputs' names
        // (XWAYLAND0, ...) tell.
        xwayland_ = XQueryExtension(display_, "XWAYLAND", &opcode, &event, &error);
        for (const QScreen* screen : QGuiApplication::screens())
            xwayland_ = xwayland_ || screen->name().startsWith(QLatin1String("XWAYLAND"));
        // XScreenSaverSuspend came with version 1.1 of the extension, so 1.0 is turned down while
        // 1.1 and 2.0 pass. The version is asked only once the extension is known to exist.
        if (!(XScreenSaverQueryExtension(display_, &event, &error) && XScreenSaverQueryVersion(display_, &major, &minor) &&
              (major > 1 || (major == 1 && minor >= 1)))) {
            // Only the display is given up; xwayland_ keeps its value, so Inhibit can still warn
            // about Xwayland.
            XCloseDisplay(display_);
            display_ = nullptr;
        }
    }
    ~XScreenSaverSuspension()
    {
        if (display_)
            XCloseDisplay(display_);
    }
    // The connection has one owner; a copy would close it a second time.
    XScreenSaverSuspension(const XScreenSaverSuspension&) = delete;
    XScreenSaverSuspension& operator=(const XScreenSaverSuspension&) = delete;

    bool Available() const { return display_ != nullptr; }
    // The X server is Xwayland, which keeps the suspension to itself.
    bool OnXwayland() const { return xwayland_; }
    void Suspend(bool suspend)
    {
        if (!display_)
            return;
        // The server counts a client's suspensions, so each True needs one False. The hold count
        // in ScreenAwake keeps the two paired.
        XScreenSaverSuspend(display_, suspend ? True : False);
        // Xlib buffers requests, and nothing else on this connection would send them soon; without
        // the flush the change could stay in the program.
        XFlush(display_);
    }

private:
    Display* display_ = nullptr;
    bool xwayland_ = false;
};

}  // namespace

// What is held at present. A filled optional means that D-Bus service granted an inhibition; x and
// wayland live as long as the ScreenAwake and are switched on and off.
struct ScreenAwake::Backends {
    std::optional<ScreenSaverService> screenSaver;
    std::optional<PortalInhibit> portal;
    XScreenSaverSuspension x;
    WaylandIdleInhibitor wayland;
    // True from the call to the inhibitor's Hold until its Release, also while it still waits for
    // a surface.
    bool waylandHeld = false;
};

// Making the Backends opens the X connection and goes through Qt's screens, so the QGuiApplication
// must exist by now.
ScreenAwake::ScreenAwake(std::string application, std::string reason)
    : application_(std::move(application)), reason_(std::move(reason)), backends_(std::make_unique<Backends>())
{
}

ScreenAwake::~ScreenAwake()
{
    // Holds still outstanding are dropped together: three of them cost one UnInhibit, run while
    // backends_ is still alive.
    if (holds_ > 0) {
        holds_ = 0;
        UnInhibit();
    }
}

void ScreenAwake::ShowOn(TForm& form)
{
    QWidget* window = form.Widget();
    window->winId();  // the window's platform window, and with it its surface
    // windowHandle() gives null until winId() has made the native window, so the order of these
    // two lines matters.
    backends_->wayland.SetWindow(window->windowHandle());
}

void ScreenAwake::Hold()
{
    // Two Holds count 0 to 1, which inhibits, and 1 to 2, which does not; the Releases count 2 to
    // 1, then 1 to 0, which lets go. Ways that failed at the first Hold are not tried again by
    // nested ones.
    if (holds_++ == 0)
        Inhibit();
}

void ScreenAwake::Release()
{
    // A Release too many is ignored. Were the count to reach -1, the next Hold would find it other
    // than 0 and not inhibit.
    if (holds_ > 0 && --holds_ == 0)
        UnInhibit();
}

void ScreenAwake::Inhibit()
{
    std::string ways, error;
    // The portal is asked only when the screen saver service is not registered. A refusal by
    // either is logged, and the X and Wayland ways still get their turn.
    if (ServiceOnSessionBus(kScreenSaverService)) {
        ScreenSaverService service;
        if (service.Inhibit(application_, reason_, error)) {
            ways = std::string("the session's screen saver service (cookie ") + std::to_string(*service.Cookie()) + ")";
            // Copied in only after success, so UnInhibit never sees a service that refused.
            backends_->screenSaver = service;
        } else {
            LogWarning(LogTopic::Screen, "the session's screen saver service refused to inhibit: " + error);
        }
    } else if (ServiceOnSessionBus(kPortalService)) {
        PortalInhibit portal;
        if (portal.Inhibit(reason_, error)) {
            ways = "the desktop portal";
            backends_->portal = portal;
        } else {
            LogWarning(LogTopic::Screen, "the desktop portal refused to inhibit: " + error);
        }
    }
    if (backends_->x.Available()) {
        backends_->x.Suspend(true);
        // Joined to what came before, as in "the desktop portal and the X screen saver extension".
        ways += std::string(ways.empty() ? "" : " and ") + "the X screen saver extension";
    }
    if (backends_->wayland.Available()) {
        // Held from now on: without a surface yet, the inhibitor is made with it.
        backends_->waylandHeld = true;
        // When this is false waylandHeld stays set, so UnInhibit withdraws the waiting hold as
        // well.
        if (backends_->wayland.Hold())
            ways += std::string(ways.empty() ? "" : " and ") + "the Wayland compositor's idle inhibitor";
        else
            LogWarning(LogTopic::Screen, "the Wayland compositor's idle inhibitor waits for the window's surface");
    }
    // Asked apart from Available(), since the server can be Xwayland although its screen saver
    // extension was not usable.
    if (backends_->x.OnXwayland() && !reportedXwayland_) {
        // Said once: an X client of Xwayland cannot reach the compositor's idle inhibitor.
        reportedXwayland_ = true;
        LogWarning(LogTopic::Screen, "on Xwayland: the X screen saver extension does not reach the Wayland compositor, "
                                     "which may still blank the screen (run the booth on Qt's wayland platform)");
    }
    ways_ = ways;
    if (!ways.empty()) {
        LogInfo(LogTopic::Screen, "screen kept awake by " + ways);
    } else if (!reportedNone_) {
        // Said once: the shows run all the same.
        reportedNone_ = true;
        LogWarning(LogTopic::Screen, "cannot keep the screen awake: no screen saver service on the session bus, no X screen "
                                     "saver extension and no Wayland idle inhibitor");
    }
}

void ScreenAwake::UnInhibit()
{
    // Worked out first, because the steps below empty the very members it reads. The X way has no
    // held flag, so being available counts.
    const bool any = backends_->screenSaver || backends_->portal || backends_->x.Available() || backends_->waylandHeld;
    ways_.clear();
    bool released = true;
    std::string error;
    if (backends_->screenSaver) {
        if (!backends_->screenSaver->UnInhibit(error)) {
            released = false;
            LogWarning(LogTopic::Screen, "the session's screen saver service did not take the inhibition back: " + error);
        }
        // Emptied even after a failure: the inhibition is not retried, and the next Hold starts
        // afresh.
        backends_->screenSaver.reset();
    }
    if (backends_->portal) {
        if (!backends_->portal->UnInhibit(error)) {
            released = false;
            LogWarning(LogTopic::Screen, "the desktop portal did not close the inhibition: " + error);
        }
        backends_->portal.reset();
    }
    backends_->x.Suspend(false);
    if (backends_->waylandHeld) {
        backends_->wayland.Release();
        backends_->waylandHeld = false;
    }
    // Only the D-Bus services can report a failure here; after one, its warning stands in the log
    // and this line is left out.
    if (any && released)
        LogInfo(LogTopic::Screen, "the screen may sleep again");
}
