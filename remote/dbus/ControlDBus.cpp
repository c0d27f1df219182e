/*
 * Puts the booth on the session bus as one virtual object that answers commands, property reads
 * and snapshot calls. handleMessage looks at the interface, then at the member and its signature,
 * before it reads an argument; commands go on to the control port and their answers come back as
 * JSON text. The constructor takes the name, registers the object, remembers the properties and
 * then subscribes to changes, from which Publish works out what differs. A snapshot is copied on
 * the calling thread and answered later from the encoder's thread.
 */
#include "remote/dbus/ControlDBus.h"

#include "control/ControlPort.h"
#include "platform/base/Log.h"
#include "platform/forms/FormSnapshot.h"
#include "remote/BoundedJson.h"
#include "remote/BoundedWorker.h"
#include "remote/ControlJson.h"
#include "remote/dbus/InterfaceXml.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace {

constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
// Snapshots waiting for the encoder, at most; one more is refused as busy.
constexpr std::size_t kSnapshotsWaiting = 4;

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

struct ControlDBus::Object : QDBusVirtualObject {
    ControlPort& port;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // True only while both the name and the object are registered; Publish sends nothing without
    // it, and the destructor goes by it to know whether there is something to unregister.
    bool available = false;
    QVariantMap published;  // the properties last told, Status aside
    // Encodes snapshots off the GUI thread, one at a time.
    BoundedWorker encoder{kSnapshotsWaiting};

    explicit Object(ControlPort& p) : port(p) {}

    QVariantMap Properties()
    {
        const BoothStatus status = port.Status();
        QVariantMap properties;
        properties["Status"] = Text(JsonText(StatusJson(status)));
        properties["Show"] = Text(status.show ? status.show->name : std::string());
        properties["StartedBy"] = Text(status.show ? OriginName(status.show->startedBy) : "");
        // 0 stands both for no show and for a show without a cycle number.
        properties["Cycle"] = uint(status.show && status.show->cycle ? *status.show->cycle : 0);
        properties["Repeat"] = status.repeat;
        properties["GuestTitle"] = Text(status.guestTitle);
        properties["Queued"] = uint(status.queue.size());
        properties["Version"] = Text(status.version);
        properties["BoothId"] = Text(status.booth);
        return properties;
    }

    // Tells the bus what changed since it was last told; the status goes with any change.
    void Publish()
    {
        if (!available)
            return;
        QVariantMap now = Properties();
        QVariantMap changed;
        // Status is passed over, so a difference in it alone sends nothing. When the queue grows
        // from 1 to 2, `changed` holds Queued = 2, and Status joins it below.
        for (auto property = now.cbegin(); property != now.cend(); ++property)
            if (property.key() != "Status" && published.value(property.key()) != property.value())
                changed[property.key()] = property.value();
        if (changed.isEmpty())
            return;
        changed["Status"] = now["Status"];
        now.remove("Status");
        published = now;
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kProperties, "PropertiesChanged");
        // The standard signal carries the interface, the changed values and the names of
        // properties whose values must be fetched anew; that last list is empty because the values
        // go along.
        signal << QString(kInterface) << changed << QStringList();
        bus.send(signal);
    }

    QString introspect(const QString&) const override
    {
        // The interface's own lines, without the document's node around them.
        const QString xml = QString::fromUtf8(ControlDBusInterfaceXml().data(), qsizetype(ControlDBusInterfaceXml().size()));
        const qsizetype start = xml.indexOf("<interface");
        const qsizetype end = xml.lastIndexOf("</interface>");
        // sizeof counts the terminating NUL, hence the - 1: the closing tag adds 12 characters.
        // With start at 100 and end at 500, 412 characters are taken. If either tag is not found,
        // the result is empty.
        return start < 0 || end < 0 ? QString() : xml.mid(start, end + qsizetype(sizeof "</interface>") - 1 - start);
    }

    bool Reply(const QDBusMessage& message, const QVariantList& values)
    {
        QDBusMessage reply = message.createReply(values);
        return bus.send(reply);
    }

    bool Refuse(const QDBusMessage& message, const QString& error, const QString& text)
    {
        return bus.send(message.createErrorReply(error, text));
    }

    // For a received call, service() names the caller's connection, so logs show a sender such as
    // "D-Bus :1.42".
    std::string From(const QDBusMessage& message) const { return ("D-Bus " + message.service()).toStdString(); }

    // A refused command is still an ordinary method reply, with the refusal in its JSON; D-Bus
    // errors go through Refuse instead.
    bool Answer(const QDBusMessage& message, const ControlPort::Answer& answer)
    {
        return Reply(message, {Text(JsonText(AnswerJson(answer)))});
    }

    // A command in JSON, answered with the command core's answer.
    bool SubmitJsonText(const QDBusMessage& message, const QString& json)
    {
        return Answer(message, SubmitJson(port, json.toStdString(), From(message), ShowOrigin::Control));
    }

    // A command made from the method's own arguments: `take` checks them as the JSON reader would.
    template <typename Take>
    bool SubmitTyped(const QDBusMessage& message, Command::Kind kind, Take take)
    {
        Command command;
        command.kind = kind;
        // `take` fills the command and returns an error or nothing. On an error the port never
        // gets the command, so the log line has to be written here.
        if (std::optional<CommandError> error = take(command)) {
            LogWarning(LogTopic::Control, "command from " + From(message) + " refused: " + error->message);
            return Answer(message, RefusedAnswer(*error));
        }
        return Answer(message, port.Submit(std::move(command), From(message), ShowOrigin::Control));
    }

    bool Snapshot(const QDBusMessage& message, uint width)
    {
        // Refused before the window is copied: a flood of calls must not hold the GUI thread
        // copying windows that nobody will encode. This thread alone posts, so room seen here
        // is still there when the copy is posted.
        const auto busy = [&] {
            // The number told counts the snapshot being encoded as well as the four that may wait:
            // 5.
            return Refuse(message, "org.boothshow.Booth1.Error.Busy",
                          QString("%1 snapshots are being made; try again").arg(kSnapshotsWaiting + 1));
        };
        if (!encoder.HasRoom())
            return busy();
        // Copied here, encoded by the encoder's thread: the shows draw on meanwhile.
        auto copy = std::make_shared<PixelCopy>(CopyClientArea(port.Screen()));
        // The job holds its own copies of the connection and the message and shares the pixels, so
        // it can reply without touching this object from the other thread.
        const QDBusConnection connection = bus;
        const bool posted = encoder.TryPost([connection, copy, message, width] {
            // Width 0 asks for the window's own width. The cap is applied while the value is still
            // unsigned, so 4294967295 becomes 16384 and not a negative int.
            const std::string png = SnapshotPng(*copy, width == 0 ? copy->width : int(std::min(width, 16384u)));
            QDBusMessage answer = message.createReply(QVariant(QByteArray(png.data(), qsizetype(png.size()))));
            QDBusConnection(connection).send(answer);
        });
        // True tells Qt that the call is taken care of, although the reply goes out later from the
        // job.
        return posted || busy();
    }

    // Returning false leaves the call unhandled, and Qt then answers it with an error of its own.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        const QVariantList args = message.arguments();
        const QString member = message.member();
        const QString signature = message.signature();
        if (message.interface() == kProperties) {
            // The signature is compared before args is indexed: "ss" guarantees that args[0] and
            // args[1] exist.
            if (member == "Get" && signature == "ss") {
                const QVariantMap properties = Properties();
                if (args[0].toString() != kInterface || !properties.contains(args[1].toString()))
                    return Refuse(message, "org.freedesktop.DBus.Error.UnknownProperty", "no property " + args[1].toString());
                // Get is declared to return a variant, so the value is wrapped; left bare, Repeat
                // would go out as a plain boolean, which callers of the standard interface do not
                // expect.
                return Reply(message, {QVariant::fromValue(QDBusVariant(properties[args[1].toString()]))});
            }
            if (member == "GetAll" && signature == "s")
                return Reply(message, {args[0].toString() == kInterface ? Properties() : QVariantMap()});
            if (member == "Set")
                return Refuse(message, "org.freedesktop.DBus.Error.PropertyReadOnly", "the booth's properties are read only");
            return false;
        }
        // D-Bus lets a caller leave the interface out; the member name alone then decides.
        if (!message.interface().isEmpty() && message.interface() != kInterface)
            return false;
        // On a mismatch this sends the error itself and returns false, so `!needs("s") || ...` is
        // true, meaning handled, and the command on the right is not run.
        const auto needs = [&](const char* expected) {
            if (signature == expected)
                return true;
            Refuse(message, "org.freedesktop.DBus.Error.InvalidArgs",
                   member + " takes (" + expected + "), not (" + signature + ")");
            return false;
        };
        if (member == "Command")
            return !needs("s") || SubmitJsonText(message, args[0].toString());
        if (member == "Play")
            return !needs("s") || SubmitTyped(message, Command::Kind::Play, [&](Command& command) {
                       return TakeShow(command, args[0].toString().toStdString());
                   });
        if (member == "Guest")
            return !needs("s") || SubmitTyped(message, Command::Kind::Guest, [&](Command& command) {
                       // The caller passes only a title, so the show is set here.
                       command.show = ShowId::Guest;
                       return TakeTitle(command, args[0].toString().toStdString());
                   });
        if (member == "SetRepeat")
            return !needs("b") || SubmitTyped(message, Command::Kind::Repeat, [&](Command& command) {
                       // A boolean of the right type has no bad values, so the empty optional
                       // reports no error.
                       command.on = args[0].toBool();
                       return std::optional<CommandError>();
                   });
        if (member == "Stop")
            return !needs("") || SubmitTyped(message, Command::Kind::Stop, [](Command&) { return std::optional<CommandError>(); });
        if (member == "Font")
            return !needs("sis") || SubmitTyped(message, Command::Kind::Font, [&](Command& command) {
                       return TakeFont(command, args[0].toString().toStdString(), args[1].toInt(), args[2].toString().toStdString());
                   });
        if (member == "Playlist")
            return !needs("sb") || SubmitTyped(message, Command::Kind::Playlist, [&](Command& command) {
                       return TakePlaylist(command, args[0].toString().toStdString(), args[1].toBool());
                   });
        if (member == "Snapshot")
            return !needs("u") || Snapshot(message, args[0].toUInt());
        if (member == "Reload")
            return !needs("") || Answer(message, port.Reload(From(message)));
        return false;
    }
};

ControlDBus::ControlDBus(ControlPort& port) : object_(std::make_unique<Object>(port))
{
    Object& object = *object_;
    if (!object.bus.isConnected()) {
        LogWarning(LogTopic::Control, "no session bus: the booth runs on without D-Bus control");
        return;
    }
    // The name comes before the object: a second booth stops here, having put nothing on the bus.
    if (!object.bus.registerService(kService)) {
        LogWarning(LogTopic::Control, std::string("the D-Bus name ") + kService +
                                          " is taken (another booth of this user?); this booth runs on without D-Bus control");
        return;
    }
    if (!object.bus.registerVirtualObject(kPath, &object)) {
        LogWarning(LogTopic::Control, std::string("cannot put the booth's object at ") + kPath + " on the session bus: " +
                                          object.bus.lastError().message().toStdString());
        // The name is given back, so that this booth does not hold it while nothing answers at the
        // path.
        object.bus.unregisterService(kService);
        return;
    }
    object.available = true;
    // Taken before subscribing, as the baseline for Publish; with an empty map the first change
    // would announce each property as changed.
    object.published = object.Properties();
    object.published.remove("Status");
    changes_ = port.OnStatusChanged([&object] { object.Publish(); });
    LogInfo(LogTopic::Control, std::string("on the session bus as ") + kService);
}

ControlDBus::~ControlDBus()
{
    // Cancelled first, because the callback holds a plain reference to the object that is about to
    // go.
    changes_.Cancel();
    if (object_->available) {
        object_->available = false;
        object_->bus.unregisterObject(kPath);
        object_->bus.unregisterService(kService);
    }
}

bool ControlDBus::Available() const { return object_->available; }
