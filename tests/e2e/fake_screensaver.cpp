// A stand-in for a desktop's screen saver service on the session bus: it answers
// org.freedesktop.ScreenSaver's Inhibit with cookies 1, 2, ... and UnInhibit, and writes every
// call to standard output, one line each ("Inhibit APPLICATION|REASON -> COOKIE",
// "UnInhibit COOKIE"), after "ready" once it owns its name. With --refuse-uninhibit it answers
// UnInhibit with an error, as a service that lost the cookie would.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <cstdio>

namespace {

class FakeScreenSaver : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.ScreenSaver\">"
            "<method name=\"Inhibit\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
            "<arg type=\"u\" direction=\"out\"/></method>"
            "<method name=\"UnInhibit\"><arg type=\"u\" direction=\"in\"/></method>"
            "</interface>");
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const QList<QVariant> args = message.arguments();
        if (message.member() == QLatin1String("Inhibit") && args.size() == 2) {
            ++cookie_;
            std::printf("Inhibit %s|%s -> %u\n", qPrintable(args[0].toString()), qPrintable(args[1].toString()), cookie_);
            std::fflush(stdout);
            connection.send(message.createReply(QVariant::fromValue(cookie_)));
            return true;
        }
        if (message.member() == QLatin1String("UnInhibit") && args.size() == 1) {
            std::printf("UnInhibit %u\n", args[0].toUInt());
            std::fflush(stdout);
            connection.send(refuseUnInhibit ? message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                                                       QStringLiteral("no such cookie"))
                                            : message.createReply());
            return true;
        }
        return false;
    }

    bool refuseUnInhibit = false;

private:
    uint cookie_ = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    FakeScreenSaver service;
    service.refuseUnInhibit = argc > 1 && QByteArray(argv[1]) == "--refuse-uninhibit";
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &service) ||
        !bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"))) {
        std::fputs("cannot register org.freedesktop.ScreenSaver\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return application.exec();
}
