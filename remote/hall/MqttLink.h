#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct mosquitto;

// A client's link to an MQTT broker (MQTT 5, libmosquitto), kept up by a thread of its own: the
// name lookup, the connection and every wait on the network happen there, never on the caller's
// thread. A lost or refused connection is tried again after growing waits (1, 4, 9, ... s, at
// most 30 s) until the link stops; the subscriptions are made again on each connection (a clean
// session). A link put off twice by another client of the same ID (the newer connection wins)
// leaves it the place. The handler's calls come on the link's thread.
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
    };
    // Why the link is down, for one log line.
    struct Down {
        std::string why;
        bool refused = false;  // the broker refused the user name, password or client ID
        bool takenOver = false;  // another client connected with the same client ID
    };
    struct Handler {
        std::function<void()> connected;
        std::function<void(const Down& down)> down;
        std::function<void(const Message& message)> message;
    };

    // "mqtt://HOST:PORT" or "mqtts://HOST:PORT" (the port may be left out: 1883, 8883; an IPv6
    // address in brackets). False, with `error` in one line, for another text.
    static bool ParseUrl(const std::string& url, Broker& broker, std::string& error);
    // The first line of a file holding a password; false, with `error`, when it cannot be read.
    static bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error);

    MqttLink(Settings settings, Handler handler);
    // Stops the link: a connected one disconnects, asking the broker to publish the will when
    // `withWill` was set by Stop; the thread is joined.
    ~MqttLink();
    MqttLink(const MqttLink&) = delete;
    MqttLink& operator=(const MqttLink&) = delete;

    // Starts the thread; false, with `error`, when the client cannot be set up (a CA file that
    // is not one, say).
    bool Start(std::string& error);
    // Publishes at once when connected (QoS 0 or 1); false when not connected. Any thread.
    bool Publish(const std::string& topic, const std::string& payload, int qos, bool retained);
    bool Connected() const { return connected_; }
    // Disconnects and joins the thread, after what was published went out (at most a second);
    // `withWill`: the broker publishes the will as if the link had been lost.
    void Stop(bool withWill);

    // The wait before the n-th attempt in a row (n from 1): n² seconds, at most 30.
    static std::chrono::seconds RetryWait(int attempt);

private:
    friend struct MqttCallbacks;  // libmosquitto's callbacks, on the link's thread
    void Run();
    void Report(Down down);

    Settings settings_;
    Handler handler_;
    mosquitto* client_ = nullptr;
    std::thread thread_;
    std::atomic<bool> connected_{false};
    std::atomic<bool> stopping_{false};
    std::mutex waitMutex_;  // guards what follows, and the waits between attempts
    bool takenOver_ = false;
    std::string refusal_, closedBecause_;
    std::condition_variable wake_;
};
