#include "remote/hall/MqttLink.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

// libmosquitto's global set-up, once for the process, before the first client.
void InitLibrary()
{
    static const int done = mosquitto_lib_init();
    (void)done;
}

constexpr int kKeepAliveSeconds = 15;
// How long one turn of the link's loop waits on the network; a publish from another thread
// wakes it sooner.
constexpr int kLoopMs = 250;
// A connection the broker closes twice, the second time within this of its start, was taken
// over by another client of the same ID.
constexpr std::chrono::seconds kTakenOverWithin{10};
// How long a stopping link waits for what it sent to go out.
constexpr std::chrono::milliseconds kFlushLimit{1000};

// In lower case and without a full stop: the text goes inside a log line.
std::string ErrorText(int code)
{
    std::string text = code == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(code);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] < 'A' || text[1] > 'Z'))
        text[0] = char(text[0] - 'A' + 'a');
    return text;
}

}  // namespace

// The callbacks only note what happened; the link's loop reports it once the connection ends.
struct MqttCallbacks {
    static void Connected(mosquitto*, void* self, int reason, int, const mosquitto_property*)
    {
        auto& link = *static_cast<MqttLink*>(self);
        if (reason != 0) {
            const std::lock_guard lock(link.waitMutex_);
            link.refusal_ = std::string("the broker refused the connection: ") + mosquitto_reason_string(reason);
            return;
        }
        for (const std::string& topic : link.settings_.subscriptions)
            mosquitto_subscribe(link.client_, nullptr, topic.c_str(), 1);
        link.connected_ = true;
        if (link.handler_.connected)
            link.handler_.connected();
    }
    static void Disconnected(mosquitto*, void* self, int reason, const mosquitto_property*)
    {
        auto& link = *static_cast<MqttLink*>(self);
        link.connected_ = false;
        const std::lock_guard lock(link.waitMutex_);
        if (reason == MQTT_RC_SESSION_TAKEN_OVER)
            link.takenOver_ = true;
        else if (reason >= 128)
            link.closedBecause_ = mosquitto_reason_string(reason);
    }
    static void Received(mosquitto*, void* self, const mosquitto_message* message, const mosquitto_property*)
    {
        auto& link = *static_cast<MqttLink*>(self);
        if (!link.handler_.message || !message->topic)
            return;
        link.handler_.message(
            {message->topic,
             std::string(static_cast<const char*>(message->payload), message->payload ? std::size_t(message->payloadlen) : 0),
             message->retain});
    }
};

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

MqttLink::MqttLink(Settings settings, Handler handler) : settings_(std::move(settings)), handler_(std::move(handler)) {}

MqttLink::~MqttLink()
{
    Stop(false);
    if (client_)
        mosquitto_destroy(client_);
}

bool MqttLink::Start(std::string& error)
{
    InitLibrary();
    client_ = mosquitto_new(settings_.clientId.c_str(), true, this);
    if (!client_) {
        error = "cannot make an MQTT client: " + std::string(std::strerror(errno));
        return false;
    }
    mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_threaded_set(client_, true);
    mosquitto_connect_v5_callback_set(client_, &MqttCallbacks::Connected);
    mosquitto_disconnect_v5_callback_set(client_, &MqttCallbacks::Disconnected);
    mosquitto_message_v5_callback_set(client_, &MqttCallbacks::Received);
    if (!settings_.user.empty() &&
        mosquitto_username_pw_set(client_, settings_.user.c_str(),
                                  settings_.password.empty() ? nullptr : settings_.password.c_str()) != MOSQ_ERR_SUCCESS) {
        error = "the MQTT user name cannot be set";
        return false;
    }
    if (settings_.will) {
        const Message& will = *settings_.will;
        if (mosquitto_will_set_v5(client_, will.topic.c_str(), int(will.payload.size()), will.payload.data(), 1, will.retained,
                                  nullptr) != MOSQ_ERR_SUCCESS) {
            error = "the MQTT last will cannot be set on \"" + will.topic + "\"";
            return false;
        }
    }
    if (settings_.broker.tls) {
        // Without a CA file the system's certificate authorities are trusted.
        const int result = settings_.broker.caFile.empty()
                               ? mosquitto_tls_set(client_, nullptr, "/etc/ssl/certs", nullptr, nullptr, nullptr)
                               : mosquitto_tls_set(client_, settings_.broker.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (result != MOSQ_ERR_SUCCESS) {
            error = "TLS to the broker cannot be set up: " + ErrorText(result) +
                    (settings_.broker.caFile.empty() ? std::string() : " (CA file \"" + settings_.broker.caFile + "\")");
            return false;
        }
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

bool MqttLink::Publish(const std::string& topic, const std::string& payload, int qos, bool retained)
{
    if (!client_ || !connected_)
        return false;
    return mosquitto_publish(client_, nullptr, topic.c_str(), int(payload.size()), payload.data(), qos, retained) ==
           MOSQ_ERR_SUCCESS;
}

void MqttLink::Stop(bool withWill)
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(waitMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (connected_)
        mosquitto_disconnect_v5(client_, withWill ? MQTT_RC_DISCONNECT_WITH_WILL_MSG : MQTT_RC_NORMAL_DISCONNECTION, nullptr);
    thread_.join();
    connected_ = false;
}

void MqttLink::Report(Down down)
{
    if (handler_.down)
        handler_.down(down);
}

void MqttLink::Run()
{
    using Clock = std::chrono::steady_clock;
    int attempt = 0;
    // The broker closed a connection it had taken while it still takes connections: a client
    // of the same ID may have taken this one's place (the broker closes the older connection,
    // and may do so before its DISCONNECT with the reason is out). Once more soon after the
    // next connection, and it is so: the link leaves the place to the other.
    bool closedOnce = false;
    while (!stopping_) {
        {
            const std::lock_guard lock(waitMutex_);
            refusal_.clear();
            closedBecause_.clear();
        }
        const int connect = mosquitto_connect(client_, settings_.broker.host.c_str(), settings_.broker.port, kKeepAliveSeconds);
        Down down;
        if (connect == MOSQ_ERR_SUCCESS) {
            const Clock::time_point connectedAt = Clock::now();
            int result = MOSQ_ERR_SUCCESS;
            std::optional<Clock::time_point> stopBy;
            while (result == MOSQ_ERR_SUCCESS) {
                if (stopping_) {
                    // What was published before Stop, and the disconnection, go out first.
                    if (!stopBy)
                        stopBy = Clock::now() + kFlushLimit;
                    else if (Clock::now() > *stopBy)
                        break;
                }
                if (connected_)
                    attempt = 0;
                result = mosquitto_loop(client_, kLoopMs, 1);
            }
            connected_ = false;
            if (stopping_)
                break;
            const bool closedSoon = Clock::now() - connectedAt < kTakenOverWithin;
            const std::lock_guard lock(waitMutex_);
            if (result == MOSQ_ERR_CONN_LOST && refusal_.empty() && closedBecause_.empty() && closedOnce && closedSoon)
                takenOver_ = true;
            closedOnce = result == MOSQ_ERR_CONN_LOST && refusal_.empty();
            if (takenOver_)
                down = {"the broker closed the connection twice for another client with the same client ID \"" +
                            settings_.clientId + "\"",
                        false, true};
            else if (!refusal_.empty())
                down = {refusal_, true, false};
            else if (!closedBecause_.empty())
                down = {"the broker closed the connection: " + closedBecause_, false, false};
            else if (result == MOSQ_ERR_CONN_LOST)
                down = {"the connection was lost", false, false};
            else
                down = {"the connection was lost: " + ErrorText(result), false, false};
        } else {
            closedOnce = false;
            down = {"cannot reach the broker " + settings_.broker.host + ":" + std::to_string(settings_.broker.port) + ": " +
                        ErrorText(connect),
                    false, false};
        }
        Report(down);
        // A client put off by another of the same ID does not take its place back.
        if (down.takenOver)
            break;
        std::unique_lock lock(waitMutex_);
        wake_.wait_for(lock, RetryWait(++attempt), [this] { return stopping_.load(); });
    }
}
