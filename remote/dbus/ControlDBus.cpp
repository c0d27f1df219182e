#include "remote/dbus/ControlDBus.h"

#include "platform/base/Log.h"
#include "platform/forms/FormSnapshot.h"
#include "remote/dbus/InterfaceXml.h"
#include "control/ControlPort.h"

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

QString Json(const QJsonObject& object) { return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)); }

}  // namespace

struct ControlDBus::Object : QDBusVirtualObject {
    ControlPort& port;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bool available = false;
    QVariantMap published;  // the properties last told, Status aside
    // The snapshot encoders running or finished; a finished one is joined when the next starts.
    struct Encoder {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex encodersMutex;
    std::vector<Encoder> encoders;

    explicit Object(ControlPort& p) : port(p) {}
    ~Object() override
    {
        const std::lock_guard lock(encodersMutex);
        for (Encoder& encoder : encoders)
            encoder.thread.join();
    }

    QVariantMap Properties()
    {
        const QString status = QString::fromStdString(port.StatusJson());
        const QJsonObject json = QJsonDocument::fromJson(status.toUtf8()).object();
        const QJsonObject show = json.value("show").toObject();
        QVariantMap properties;
        properties["Status"] = status;
        properties["Show"] = show.value("name").toString();
        properties["StartedBy"] = show.value("started_by").toString();
        properties["Cycle"] = uint(show.value("cycle").toInt(0));
        properties["Repeat"] = json.value("repeat").toBool();
        properties["GuestTitle"] = json.value("guest_title").toString();
        properties["Queued"] = uint(json.value("queue").toArray().size());
        properties["Version"] = json.value("version").toString();
        properties["BoothId"] = json.value("booth").toString();
        return properties;
    }

    // Tells the bus what changed since it was last told; the status goes with any change.
    void Publish()
    {
        if (!available)
            return;
        QVariantMap now = Properties();
        QVariantMap changed;
        for (auto property = now.cbegin(); property != now.cend(); ++property)
            if (property.key() != "Status" && published.value(property.key()) != property.value())
                changed[property.key()] = property.value();
        if (changed.isEmpty())
            return;
        changed["Status"] = now["Status"];
        now.remove("Status");
        published = now;
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kProperties, "PropertiesChanged");
        signal << QString(kInterface) << changed << QStringList();
        bus.send(signal);
    }

    QString introspect(const QString&) const override
    {
        // The interface's own lines, without the document's node around them.
        const QString xml = QString::fromUtf8(ControlDBusInterfaceXml().data(), qsizetype(ControlDBusInterfaceXml().size()));
        const qsizetype start = xml.indexOf("<interface");
        const qsizetype end = xml.lastIndexOf("</interface>");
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

    // A command in JSON, answered with the command core's answer.
    bool Forward(const QDBusMessage& message, const QString& json)
    {
        const ControlPort::Answer answer = port.Submit(json.toStdString(), ("D-Bus " + message.service()).toStdString());
        return Reply(message, {QString::fromStdString(answer.json)});
    }
    bool Submit(const QDBusMessage& message, const QJsonObject& command) { return Forward(message, Json(command)); }

    bool Snapshot(const QDBusMessage& message, uint width)
    {
        // Copied here, encoded on a thread of its own: the shows draw on meanwhile.
        auto copy = std::make_shared<PixelCopy>(CopyClientArea(port.Screen()));
        const std::lock_guard lock(encodersMutex);
        std::erase_if(encoders, [](Encoder& encoder) {
            if (!encoder.done->load())
                return false;
            encoder.thread.join();
            return true;
        });
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread thread([this, copy, message, width, done] {
            const std::string png = SnapshotPng(*copy, width == 0 ? copy->width : int(std::min(width, 16384u)));
            QDBusMessage answer = message.createReply(QVariant(QByteArray(png.data(), qsizetype(png.size()))));
            bus.send(answer);
            *done = true;
        });
        encoders.push_back({std::move(thread), done});
        return true;
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        const QVariantList args = message.arguments();
        const QString member = message.member();
        const QString signature = message.signature();
        if (message.interface() == kProperties) {
            if (member == "Get" && signature == "ss") {
                const QVariantMap properties = Properties();
                if (args[0].toString() != kInterface || !properties.contains(args[1].toString()))
                    return Refuse(message, "org.freedesktop.DBus.Error.UnknownProperty", "no property " + args[1].toString());
                return Reply(message, {QVariant::fromValue(QDBusVariant(properties[args[1].toString()]))});
            }
            if (member == "GetAll" && signature == "s")
                return Reply(message, {args[0].toString() == kInterface ? Properties() : QVariantMap()});
            if (member == "Set")
                return Refuse(message, "org.freedesktop.DBus.Error.PropertyReadOnly", "the booth's properties are read only");
            return false;
        }
        if (!message.interface().isEmpty() && message.interface() != kInterface)
            return false;
        const auto needs = [&](const char* expected) {
            if (signature == expected)
                return true;
            Refuse(message, "org.freedesktop.DBus.Error.InvalidArgs",
                   member + " takes (" + expected + "), not (" + signature + ")");
            return false;
        };
        if (member == "Command")
            return !needs("s") || Forward(message, args[0].toString());
        if (member == "Play")
            return !needs("s") || Submit(message, {{"command", "play"}, {"show", args[0].toString()}});
        if (member == "Guest")
            return !needs("s") || Submit(message, {{"command", "guest"}, {"title", args[0].toString()}});
        if (member == "SetRepeat")
            return !needs("b") || Submit(message, {{"command", "repeat"}, {"on", args[0].toBool()}});
        if (member == "Stop")
            return !needs("") || Submit(message, {{"command", "stop"}});
        if (member == "Font")
            return !needs("sis") || Submit(message, {{"command", "font"},
                                                     {"face", args[0].toString()},
                                                     {"height", args[1].toInt()},
                                                     {"color", args[2].toString()}});
        if (member == "Playlist")
            return !needs("sb") || Submit(message, {{"command", "playlist"}, {"list", args[0].toString()}, {"loop", args[1].toBool()}});
        if (member == "Snapshot")
            return !needs("u") || Snapshot(message, args[0].toUInt());
        if (member == "Reload") {
            if (!needs(""))
                return true;
            const ControlPort::Answer answer = port.Reload(("D-Bus " + message.service()).toStdString());
            return Reply(message, {QString::fromStdString(answer.json)});
        }
        return false;
    }
};

ControlDBus::ControlDBus(ControlPort& port)
    : object_(std::make_unique<Object>(port)), alive_(std::make_shared<Object*>(object_.get()))
{
    Object& object = *object_;
    if (!object.bus.isConnected()) {
        LogWarning(LogTopic::Control, "no session bus: the booth runs on without D-Bus control");
        return;
    }
    if (!object.bus.registerService(kService)) {
        LogWarning(LogTopic::Control, std::string("the D-Bus name ") + kService +
                                          " is taken (another booth of this user?); this booth runs on without D-Bus control");
        return;
    }
    if (!object.bus.registerVirtualObject(kPath, &object)) {
        LogWarning(LogTopic::Control, std::string("cannot put the booth's object at ") + kPath + " on the session bus: " +
                                          object.bus.lastError().message().toStdString());
        object.bus.unregisterService(kService);
        return;
    }
    object.available = true;
    object.published = object.Properties();
    object.published.remove("Status");
    port.AddStatusListener([alive = alive_] {
        if (*alive)
            (*alive)->Publish();
    });
    LogInfo(LogTopic::Control, std::string("on the session bus as ") + kService);
}

ControlDBus::~ControlDBus()
{
    *alive_ = nullptr;
    if (object_->available) {
        object_->available = false;
        object_->bus.unregisterObject(kPath);
        object_->bus.unregisterService(kService);
    }
}

bool ControlDBus::Available() const { return object_->available; }
