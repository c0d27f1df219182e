#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A client's link to an MQTT broker (MQTT 5, libmosquitto), kept up by a thread of its own: the
// name lookup, the connection and every wait on the network happen there, never on the caller's
// thread, and the connection is made without blocking (a broker that never answers is given up
// after the keep-alive, 15 s). A lost or refused connection is tried again after growing waits
// (1, 4, 9, ... s, at most 30 s) until the link stops; the subscriptions are made again on each
// connection (a clean session). The broker's answers to the subscriptions and to messages
// published with QoS 1 are read and handed on, refusals among them. The handler's calls come on
// the link's thread, and never after Stop has returned.
class MqttLink {
public:
    struct Broker {
        std::string host;
        int port = 1883;
        bool tls = false;
        std::string caFile;  // with tls: the certificate authorities to trust; empty: the system's
    };
    struct Message {
        std::string topic, payload;
        bool retained = false;
    };
    struct Settings {
        Broker broker;
        std::string clientId;
        std::string user, password;  // empty user: none
        std::optional<Message> will;  // published by the broker when the link is lost, QoS 1
        std::vector<std::string> subscriptions;  // QoS 1
        // Zero: a clean session, forgotten by the broker when the link goes. Otherwise the session
        // is kept (clean_start false) this long after the link is lost, and the broker queues what
        // the subscriptions match meanwhile (up to its max_queued_messages): a fixed client ID
        // then finds it again. The connection is then made with the MQTT 5 session expiry
        // property, blocking the link's thread (not the caller's) while it connects.
        std::chrono::seconds sessionExpiry = std::chrono::seconds(0);
    };
    // Why the link is down, for one log line.
    struct Down {
        std::string why;
        bool refused = false;  // the broker refused the user name, password or client ID
        bool takenOver = false;  // another client connected with the same client ID
    };
    // The broker's answer to a subscription (SUBACK) or to a message published with QoS 1
    // (PUBACK), with its MQTT 5 reason code: below 0x80 granted or taken, 0x80 and above refused.
    struct Acknowledgement {
        enum class Kind { Subscription, Publication };
        Kind kind = Kind::Publication;
        std::string topic;
        int reason = 0;

        bool Refused() const { return reason >= 0x80; }
        // A message taken that no subscription matched (0x10): nobody listens on the topic.
        bool NoSubscribers() const { return kind == Kind::Publication && reason == 0x10; }
        // "the broker refused the subscription to booth/b1/command: not authorized", or for
        // one granted "the broker took …".
        std::string Text() const;
    };
    struct Handler {
        std::function<void()> connected;
        std::function<void(const Down& down)> down;
        std::function<void(const Message& message)> message;
        std::function<void(const Acknowledgement& acknowledgement)> acknowledged;
    };

    // "mqtt://HOST:PORT" or "mqtts://HOST:PORT" (the port may be left out: 1883, 8883; an IPv6
    // address in brackets). False, with `error` in one line, for another text.
    static bool ParseUrl(const std::string& url, Broker& broker, std::string& error);
    // The first line of a file holding a password; false, with `error`, when it cannot be read.
    static bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error);

    MqttLink(Settings settings, Handler handler);
    // Stops the link as Stop(false) does.
    ~MqttLink();
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Starts the thread; false, with `error`, when the client cannot be set up (a CA file that
    // is not one, say).
    bool Start(std::string& error);
    // Publishes at once when connected (QoS 0 or 1); false when not connected. Any thread.
    bool Publish(const std::string& topic, const std::string& payload, int qos, bool retained);
    bool Connected() const;
    // Ends the link within kStopWithin whatever the network does: a connected link disconnects
    // after what was published before went out (while time allows); `withWill`: the broker
    // publishes the will as if the link had been lost. A thread still inside a name lookup then
    // is left to end by itself, touching nothing of the caller's.
    void Stop(bool withWill);

    static constexpr std::chrono::milliseconds kStopWithin{1000};

    // The wait before the n-th attempt in a row (n from 1): n² seconds, at most 30.
    static std::chrono::seconds RetryWait(int attempt);

private:
    friend struct MqttCallbacks;  // libmosquitto's callbacks, on the link's thread
    struct Core;  // what the link's thread shares with the link; it may outlive the link
    static void Run(const std::shared_ptr<Core>& core);

    std::shared_ptr<Core> core_;
    std::thread thread_;
};
