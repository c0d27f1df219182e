#include "remote/hall/MqttLink.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// libmosquitto's global set-up, once for the process, before the first client.
// Set once exit() has begun: the libraries' own clean-up (OpenSSL's among them) may be running.
std::atomic<bool> processEnding{false};

void InitLibrary()
{
    static const int done = [] {
        const int result = mosquitto_lib_init();
        // Registered after the libraries' own handlers, so run before them.
        std::atexit([] { processEnding = true; });
        return result;
    }();
    (void)done;
}

// Also how long a connection may take before it is given up: libmosquitto closes a socket that
// has heard nothing for this long, connected or not.
constexpr int kKeepAliveSeconds = 15;
// How long one turn of the link's loop waits on the network: the longest a stop goes unnoticed.
// A message published from another thread wakes it sooner.
constexpr int kLoopMs = 100;
// How long a stopping link waits for what it sent, and its disconnection, to go out.
constexpr std::chrono::milliseconds kFlushLimit{600};
// A connection up this long starts the waits between attempts afresh; one closed sooner (by
// another client of the same ID, say) lets them grow on.
constexpr std::chrono::seconds kSteadyAfter{10};

// In lower case and without a full stop: the text goes inside a log line.
std::string Sentence(std::string text)
{
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] < 'A' || text[1] > 'Z'))
        text[0] = char(text[0] - 'A' + 'a');
    return text;
}

// `savedErrno`: errno as it was when the call returned `code`.
std::string ErrorText(int code, int savedErrno)
{
    return Sentence(code == MOSQ_ERR_ERRNO ? std::strerror(savedErrno) : mosquitto_strerror(code));
}

}  // namespace

struct MqttLink::Core {
    Core(Settings s, Handler h) : settings(std::move(s)), handler(std::move(h)) {}
    ~Core()
    {
        // A thread left inside a name lookup ends by itself and frees its client then, unless
        // the process is ending: the client is left to it rather than freed while its libraries
        // are torn down.
        if (client && !(abandoned && processEnding))
            mosquitto_destroy(client);
    }

    // Each call of the handler, unless the link has stopped.
    template <class Call>
    void Tell(Call call)
    {
        const std::lock_guard lock(handlerMutex);
        if (!silenced)
            call(handler);
    }

    const Settings settings;
    const Handler handler;
    mosquitto* client = nullptr;
    std::atomic<bool> connected{false};
    std::atomic<bool> stopping{false};

    std::mutex mutex;  // guards what follows
    std::condition_variable changed;  // stopping, finished
    bool withWill = false;
    bool finished = false;  // the thread's loop has ended
    bool abandoned = false;
    std::string refusal, closedBecause;  // of the connection being tried
    bool takenOver = false;
    std::map<int, Acknowledgement> awaiting;  // the subscriptions and QoS 1 messages by message id

    std::mutex handlerMutex;  // held through each call of the handler
    bool silenced = false;
};

// libmosquitto's callbacks, on the link's thread.
struct MqttCallbacks {
    using Core = MqttLink::Core;

    static void Connected(mosquitto* client, void* self, int reason, int, const mosquitto_property*)
    {
        auto& core = *static_cast<Core*>(self);
        {
            const std::lock_guard lock(core.mutex);
            if (reason != 0) {
                core.refusal = "the broker refused the connection: " + Sentence(mosquitto_reason_string(reason));
                return;
            }
            for (const std::string& topic : core.settings.subscriptions) {
                int id = 0;
                if (mosquitto_subscribe(client, &id, topic.c_str(), 1) == MOSQ_ERR_SUCCESS)
                    core.awaiting[id] = {MqttLink::Acknowledgement::Kind::Subscription, topic, 0};
            }
        }
        core.connected = true;
        core.Tell([](const MqttLink::Handler& handler) {
            if (handler.connected)
                handler.connected();
        });
    }
    static void Disconnected(mosquitto*, void* self, int reason, const mosquitto_property*)
    {
        auto& core = *static_cast<Core*>(self);
        core.connected = false;
        const std::lock_guard lock(core.mutex);
        if (reason == MQTT_RC_SESSION_TAKEN_OVER)
            core.takenOver = true;
        else if (reason >= 128)
            core.closedBecause = Sentence(mosquitto_reason_string(reason));
    }
    static void Received(mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property*)
    {
        auto& core = *static_cast<Core*>(self);
        if (!message->topic)
            return;
        const MqttLink::Message received{
            message->topic,
            std::string(static_cast<const char*>(message->payload), message->payload ? std::size_t(message->payloadlen) : 0),
            message->retain};
        core.Tell([&received](const MqttLink::Handler& handler) {
            if (handler.message)
                handler.message(received);
        });
    }
    // For a SUBACK of MQTT 5, `granted` holds the reason code of each topic.
    static void Subscribed(mosquitto*, void* self, int id, int count, const int* granted, const mosquitto_property*)
    {
        Answered(*static_cast<Core*>(self), id, count > 0 && granted ? granted[0] : MQTT_RC_UNSPECIFIED);
    }
    // Also called, with reason 0, once a QoS 0 message is written: no id of those is awaited.
    static void Published(mosquitto*, void* self, int id, int reason, const mosquitto_property*)
    {
        Answered(*static_cast<Core*>(self), id, reason);
    }
    static void Answered(Core& core, int id, int reason)
    {
        MqttLink::Acknowledgement acknowledgement;
        {
            const std::lock_guard lock(core.mutex);
            const auto awaited = core.awaiting.find(id);
            if (awaited == core.awaiting.end())
                return;
            acknowledgement = awaited->second;
            core.awaiting.erase(awaited);
        }
        acknowledgement.reason = reason;
        core.Tell([&acknowledgement](const MqttLink::Handler& handler) {
            if (handler.acknowledged)
                handler.acknowledged(acknowledgement);
        });
    }
};

std::string MqttLink::Acknowledgement::Text() const
{
    const std::string what =
        kind == Kind::Subscription ? "the subscription to " + topic : "the message on " + topic;
    if (Refused())
        return "the broker refused " + what + ": " + Sentence(mosquitto_reason_string(reason));
    if (NoSubscribers())
        return "the broker took " + what + "; no subscriber listens there";
    return "the broker " + std::string(kind == Kind::Subscription ? "granted " : "took ") + what;
}

bool MqttLink::ParseUrl(const std::string& url, Broker& broker, std::string& error)
{
    std::string rest;
    if (url.rfind("mqtt://", 0) == 0) {
        broker.tls = false;
        broker.port = 1883;
        rest = url.substr(7);
    } else if (url.rfind("mqtts://", 0) == 0) {
        broker.tls = true;
        broker.port = 8883;
        rest = url.substr(8);
    } else {
        error = "broker \"" + url + "\": give mqtt://HOST:PORT or mqtts://HOST:PORT";
        return false;
    }
    if (!rest.empty() && rest.back() == '/')
        rest.pop_back();
    std::string host = rest, port;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos) {
            error = "broker \"" + url + "\": an IPv6 address ends with ']'";
            return false;
        }
        host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':') {
                error = "broker \"" + url + "\": the port follows the address after ':'";
                return false;
            }
            port = rest.substr(close + 2);
        }
    } else if (const std::size_t colon = rest.rfind(':'); colon != std::string::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        if (port.empty()) {
            error = "broker \"" + url + "\": no port after ':'";
            return false;
        }
    }
    if (host.empty() || host.find_first_of("/@?# ") != std::string::npos) {
        error = "broker \"" + url + "\": no host name";
        return false;
    }
    if (!port.empty()) {
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) < 1 ||
            std::stoi(port) > 65535) {
            error = "broker \"" + url + "\": the port is a number from 1 to 65535";
            return false;
        }
        broker.port = std::stoi(port);
    }
    broker.host = host;
    return true;
}

bool MqttLink::ReadPasswordFile(const std::string& path, std::string& password, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file || !std::getline(file, password)) {
        error = "cannot read the password file \"" + path + "\"";
        return false;
    }
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return true;
}

std::chrono::seconds MqttLink::RetryWait(int attempt)
{
    const long long seconds = attempt <= 6 ? (long long)attempt * attempt : 30;
    return std::chrono::seconds(seconds < 1 ? 1 : seconds > 30 ? 30 : seconds);
}

MqttLink::MqttLink(Settings settings, Handler handler)
    : core_(std::make_shared<Core>(std::move(settings), std::move(handler)))
{
}

MqttLink::~MqttLink() { Stop(false); }

bool MqttLink::Start(std::string& error)
{
    InitLibrary();
    const Settings& settings = core_->settings;
    mosquitto* client = mosquitto_new(settings.clientId.c_str(), settings.sessionExpiry.count() == 0, core_.get());
    if (!client) {
        error = "cannot make an MQTT client: " + std::string(std::strerror(errno));
        return false;
    }
    core_->client = client;
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_threaded_set(client, true);
    mosquitto_connect_v5_callback_set(client, &MqttCallbacks::Connected);
    mosquitto_disconnect_v5_callback_set(client, &MqttCallbacks::Disconnected);
    mosquitto_message_v5_callback_set(client, &MqttCallbacks::Received);
    mosquitto_subscribe_v5_callback_set(client, &MqttCallbacks::Subscribed);
    mosquitto_publish_v5_callback_set(client, &MqttCallbacks::Published);
    if (!settings.user.empty() &&
        mosquitto_username_pw_set(client, settings.user.c_str(), settings.password.empty() ? nullptr : settings.password.c_str()) !=
            MOSQ_ERR_SUCCESS) {
        error = "the MQTT user name cannot be set";
        return false;
    }
    if (settings.will) {
        const Message& will = *settings.will;
        if (mosquitto_will_set_v5(client, will.topic.c_str(), int(will.payload.size()), will.payload.data(), 1, will.retained,
                                  nullptr) != MOSQ_ERR_SUCCESS) {
            error = "the MQTT last will cannot be set on \"" + will.topic + "\"";
            return false;
        }
    }
    if (settings.broker.tls) {
        // Without a CA file the system's certificate authorities are trusted.
        const int result = settings.broker.caFile.empty()
                               ? mosquitto_tls_set(client, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr)
                               : mosquitto_tls_set(client, settings.broker.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (result != MOSQ_ERR_SUCCESS) {
            error = "TLS to the broker cannot be set up: " + ErrorText(result, errno) +
                    (settings.broker.caFile.empty() ? std::string() : " (CA file \"" + settings.broker.caFile + "\")");
            return false;
        }
    }
    thread_ = std::thread(&MqttLink::Run, core_);
    return true;
}

bool MqttLink::Connected() const { return core_->connected; }

bool MqttLink::Publish(const std::string& topic, const std::string& payload, int qos, bool retained)
{
    if (!core_->client || !core_->connected || core_->stopping)
        return false;
    // Held while the message is handed over, so that its answer, however soon, finds its id.
    const std::lock_guard lock(core_->mutex);
    int id = 0;
    if (mosquitto_publish(core_->client, &id, topic.c_str(), int(payload.size()), payload.data(), qos, retained) !=
        MOSQ_ERR_SUCCESS)
        return false;
    if (qos > 0)
        core_->awaiting[id] = {Acknowledgement::Kind::Publication, topic, 0};
    return true;
}

void MqttLink::Stop(bool withWill)
{
    if (!thread_.joinable())
        return;
    bool finished = false;
    {
        std::unique_lock lock(core_->mutex);
        core_->withWill = withWill;
        core_->stopping = true;
        core_->changed.notify_all();
        // What is left of kStopWithin after the wait is ample for the rest.
        finished = core_->changed.wait_for(lock, kStopWithin - 100ms, [this] { return core_->finished; });
        core_->abandoned = !finished;
    }
    {
        const std::lock_guard lock(core_->handlerMutex);
        core_->silenced = true;
    }
    if (finished)
        thread_.join();
    else
        thread_.detach();
}

void MqttLink::Run(const std::shared_ptr<Core>& core)
{
    mosquitto* client = core->client;
    const Broker& broker = core->settings.broker;
    const std::string where = broker.host + ":" + std::to_string(broker.port);
    int attempt = 0;
    while (!core->stopping) {
        {
            const std::lock_guard lock(core->mutex);
            core->refusal.clear();
            core->closedBecause.clear();
            core->takenOver = false;
            core->awaiting.clear();
        }
        // The name lookup happens here, on this thread; the connection is only begun. A kept
        // session asks for its expiry in the CONNECT, which only the blocking call carries.
        int result = MOSQ_ERR_SUCCESS;
        if (core->settings.sessionExpiry.count() > 0) {
            mosquitto_property* properties = nullptr;
            result = mosquitto_property_add_int32(&properties, MQTT_PROP_SESSION_EXPIRY_INTERVAL,
                                                  std::uint32_t(core->settings.sessionExpiry.count()));
            if (result == MOSQ_ERR_SUCCESS)
                result = mosquitto_connect_bind_v5(client, broker.host.c_str(), broker.port, kKeepAliveSeconds, nullptr, properties);
            mosquitto_property_free_all(&properties);
        } else {
            result = mosquitto_connect_bind_async(client, broker.host.c_str(), broker.port, kKeepAliveSeconds, nullptr);
        }
        int savedErrno = errno;
        std::optional<Clock::time_point> connectedAt;
        if (result == MOSQ_ERR_SUCCESS) {
            std::optional<Clock::time_point> stopBy;
            for (;;) {
                if (core->stopping) {
                    if (!stopBy) {
                        if (!core->connected)
                            break;
                        // What was published before the stop goes out before the disconnection.
                        stopBy = Clock::now() + kFlushLimit;
                        bool withWill = false;
                        {
                            const std::lock_guard lock(core->mutex);
                            withWill = core->withWill;
                        }
                        mosquitto_disconnect_v5(
                            client, withWill ? MQTT_RC_DISCONNECT_WITH_WILL_MSG : MQTT_RC_NORMAL_DISCONNECTION, nullptr);
                    } else if (Clock::now() > *stopBy) {
                        break;
                    }
                }
                result = mosquitto_loop(client, kLoopMs, 1);
                savedErrno = errno;
                if (core->connected && !connectedAt)
                    connectedAt = Clock::now();
                if (connectedAt && Clock::now() - *connectedAt >= kSteadyAfter)
                    attempt = 0;
                if (result != MOSQ_ERR_SUCCESS)
                    break;
            }
        }
        core->connected = false;
        if (core->stopping)
            break;
        Down down;
        {
            const std::lock_guard lock(core->mutex);
            if (!core->refusal.empty())
                down = {core->refusal, true, false};
            else if (core->takenOver)
                down = {"another client connected with the client ID \"" + core->settings.clientId + "\"", false, true};
            else if (!core->closedBecause.empty())
                down = {"the broker closed the connection: " + core->closedBecause};
            else if (!connectedAt)
                down = {"cannot reach the broker " + where + ": " +
                        (result == MOSQ_ERR_KEEPALIVE ? "no answer within " + std::to_string(kKeepAliveSeconds) + " s"
                                                      : ErrorText(result, savedErrno))};
            else if (result == MOSQ_ERR_KEEPALIVE)
                down = {"the broker stopped answering"};
            else if (result == MOSQ_ERR_CONN_LOST)
                down = {"the connection was lost"};
            else
                down = {"the connection was lost: " + ErrorText(result, savedErrno)};
        }
        core->Tell([&down](const Handler& handler) {
            if (handler.down)
                handler.down(down);
        });
        std::unique_lock lock(core->mutex);
        core->changed.wait_for(lock, RetryWait(++attempt), [&core] { return core->stopping.load(); });
    }
    const std::lock_guard lock(core->mutex);
    core->finished = true;
    core->changed.notify_all();
}
