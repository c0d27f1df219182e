// The link to an MQTT broker, against Debian's mosquitto on a loopback port of its own (with the
// dynamic-security plugin where refusals are tried), and against what never answers: a port
// that accepts no connection, and a name lookup that does not end.
#include "remote/hall/MqttLink.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Acknowledgement = MqttLink::Acknowledgement;

// A name lookup that does not end until the test lets it: that of kHangingName.
constexpr const char* kHangingName = "lookup.hangs";
struct HangingLookup {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false, released = false, left = false;
};
HangingLookup& Lookup()
{
    static HangingLookup lookup;
    return lookup;
}

}  // namespace

// Every name lookup of this program passes here (libmosquitto's among them); all but that of
// kHangingName go on to the C library's.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (node && std::strcmp(node, kHangingName) == 0) {
        HangingLookup& lookup = Lookup();
        std::unique_lock lock(lookup.mutex);
        lookup.entered = true;
        lookup.changed.notify_all();
        lookup.changed.wait_for(lock, 60s, [&lookup] { return lookup.released; });
        lookup.left = true;
        lookup.changed.notify_all();
        return EAI_AGAIN;
    }
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, result);
}

namespace {

TEST(MqttLink, BrokerAddressesAndTheWaitsBetweenAttempts)
{
    struct Case {
        const char* url;
        const char* host;  // nullptr: refused
        int port;
        bool tls;
    } cases[] = {
        {"mqtt://broker.hall:1883", "broker.hall", 1883, false},
        {"mqtt://10.0.0.5", "10.0.0.5", 1883, false},
        {"mqtts://broker.hall", "broker.hall", 8883, true},
        {"mqtts://[::1]:8884/", "::1", 8884, true},
        {"http://broker.hall:1883", nullptr, 0, false},
        {"mqtt://", nullptr, 0, false},
        {"mqtt://broker:", nullptr, 0, false},
        {"mqtt://broker:99999", nullptr, 0, false},
        {"mqtt://user@broker:1883", nullptr, 0, false},
        {"mqtt://[::1", nullptr, 0, false},
    };
    for (const Case& c : cases) {
        MqttLink::Broker broker;
        std::string error;
        const bool read = MqttLink::ParseUrl(c.url, broker, error);
        EXPECT_EQ(read, c.host != nullptr) << c.url;
        if (read && c.host) {
            EXPECT_EQ(broker.host, c.host);
            EXPECT_EQ(broker.port, c.port);
            EXPECT_EQ(broker.tls, c.tls);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    std::vector<long> waits;
    for (int attempt = 1; attempt <= 8; ++attempt)
        waits.push_back(long(MqttLink::RetryWait(attempt).count()));
    EXPECT_EQ(waits, (std::vector<long>{1, 4, 9, 16, 25, 30, 30, 30}));
}

// What a link's handler heard, for the test's thread to wait on.
struct Heard {
    std::mutex mutex;
    std::condition_variable changed;
    int connections = 0;
    std::vector<MqttLink::Down> downs;
    std::vector<MqttLink::Message> messages;
    std::vector<Acknowledgement> acknowledgements;

    MqttLink::Handler Handler()
    {
        return {[this] { Note([this] { ++connections; }); },
                [this](const MqttLink::Down& down) { Note([this, down] { downs.push_back(down); }); },
                [this](const MqttLink::Message& message) { Note([this, message] { messages.push_back(message); }); },
                [this](const Acknowledgement& acknowledgement) {
                    Note([this, acknowledgement] { acknowledgements.push_back(acknowledgement); });
                }};
    }
    template <class Change>
    void Note(Change change)
    {
        const std::lock_guard lock(mutex);
        change();
        changed.notify_all();
    }
    template <class Done>
    bool WaitFor(Done done, std::chrono::milliseconds within = 5000ms)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, within, done);
    }
    // The broker's answer about `topic`, once it came (with `mutex` held: inside WaitFor).
    const Acknowledgement* Answer(Acknowledgement::Kind kind, const std::string& topic) const
    {
        for (const Acknowledgement& acknowledgement : acknowledgements)
            if (acknowledgement.kind == kind && acknowledgement.topic == topic)
                return &acknowledgement;
        return nullptr;
    }
    // Waits for the broker's answer about `topic`; a copy of it, or nothing.
    std::optional<Acknowledgement> AnswerTo(Acknowledgement::Kind kind, const std::string& topic)
    {
        std::optional<Acknowledgement> answer;
        WaitFor([&] {
            if (const Acknowledgement* found = Answer(kind, topic))
                answer = *found;
            return answer.has_value();
        });
        return answer;
    }
};

constexpr auto kSubscription = Acknowledgement::Kind::Subscription;
constexpr auto kPublication = Acknowledgement::Kind::Publication;

class Broker : public testing::Test {
protected:
    void SetUp() override
    {
        if (access("/usr/sbin/mosquitto", X_OK) != 0)
            GTEST_SKIP() << "Debian's mosquitto is not installed";
        folder = testing::TempDir() + "mqtt-link-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(folder.c_str(), 0700);
        StartBroker("");
    }
    // A broker on a free loopback port with `lines` besides the port's (anonymous clients
    // allowed unless they say otherwise).
    void StartBroker(const std::string& lines)
    {
        port = FreePort();
        const passwd* user = getpwuid(getuid());
        std::ofstream(folder + "/mosquitto.conf") << "listener " << port << " 127.0.0.1\n" << lines
                                                  << (lines.find("allow_anonymous") == std::string::npos ? "allow_anonymous true\n" : "")
                                                  << "persistence false\nlog_dest none\n"
                                                  << "user " << (user ? user->pw_name : "root") << "\n";
        pid = fork();
        if (pid == 0) {
            // Its one warning (run as root, in a container) is not the test's.
            if (!freopen("/dev/null", "w", stderr))
                _exit(126);
            // The broker starts with no signal blocked, whatever the forking thread had blocked
            // (ThreadSanitizer's fork holds signals back), so that SIGTERM ends it.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execl("/usr/sbin/mosquitto", "mosquitto", "-c", (folder + "/mosquitto.conf").c_str(), nullptr);
            _exit(127);
        }
        // Ready once it takes connections.
        for (int i = 0; i < 100 && !Listening(); ++i)
            usleep(20000);
        ASSERT_TRUE(Listening());
    }
    // SIGTERM, then SIGKILL when the broker has not ended 5 s later: on a loaded machine one
    // mosquitto went on waiting in its loop after a SIGTERM, nothing pending, and the test
    // waited on it for good. The broker's own way of ending is not what these tests check.
    void StopBroker()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            pid_t ended = 0;
            for (int i = 0; i < 250 && (ended = waitpid(pid, nullptr, WNOHANG)) == 0; ++i)
                usleep(20000);
            if (ended == 0) {
                std::cerr << "mosquitto had not ended 5 s after SIGTERM: killed\n";
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
        pid = -1;
    }
    void TearDown() override { StopBroker(); }
    static int FreePort()
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        close(fd);
        return ntohs(address.sin_port);
    }
    bool Listening() const
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return connected;
    }
    MqttLink::Settings Client(const std::string& id, std::vector<std::string> subscriptions = {})
    {
        MqttLink::Settings settings;
        settings.broker.host = "127.0.0.1";
        settings.broker.port = port;
        settings.clientId = id;
        settings.subscriptions = std::move(subscriptions);
        return settings;
    }

    int port = 0;
    pid_t pid = -1;
    std::string folder;
};

// Messages both ways once the subscription is granted, the broker's answer to each message
// (none listening, or taken for a subscriber), and the will published when a link stops with it.
TEST_F(Broker, MessagesTheirAnswersAndTheWill)
{
    Heard watcher, speaker;
    MqttLink watching(Client("watcher", {"t/#"}), watcher.Handler());
    MqttLink::Settings speakerSettings = Client("speaker");
    speakerSettings.will = MqttLink::Message{"t/will", R"({"online": false})", true};
    MqttLink speaking(speakerSettings, speaker.Handler());
    std::string error;
    ASSERT_TRUE(speaking.Start(error)) << error;
    ASSERT_TRUE(speaker.WaitFor([&] { return speaker.connections == 1; }));
    ASSERT_TRUE(speaking.Publish("t/x", "nobody hears this", 1, false));
    const std::optional<Acknowledgement> unheard = speaker.AnswerTo(kPublication, "t/x");
    ASSERT_TRUE(unheard);
    EXPECT_TRUE(unheard->NoSubscribers());
    EXPECT_FALSE(unheard->Refused());

    ASSERT_TRUE(watching.Start(error)) << error;
    const std::optional<Acknowledgement> granted = watcher.AnswerTo(kSubscription, "t/#");
    ASSERT_TRUE(granted) << "the subscription is answered";
    EXPECT_EQ(granted->reason, 1) << "granted with QoS 1";
    EXPECT_EQ(watcher.connections, 1);
    ASSERT_TRUE(speaking.Publish("t/y", "hello", 1, false));
    ASSERT_TRUE(watcher.WaitFor([&] { return !watcher.messages.empty(); }));
    EXPECT_EQ(watcher.messages.front().topic, "t/y");
    EXPECT_EQ(watcher.messages.front().payload, "hello");
    speaker.WaitFor([&] { return speaker.acknowledgements.size() == 2; });
    ASSERT_EQ(speaker.acknowledgements.size(), 2u);
    EXPECT_EQ(speaker.acknowledgements[1].reason, 0) << "taken, and heard";

    speaking.Stop(true);
    ASSERT_TRUE(watcher.WaitFor([&] {
        return std::any_of(watcher.messages.begin(), watcher.messages.end(), [](const auto& m) { return m.topic == "t/will"; });
    })) << "the will is published when the link stops with it";
}

// Two links of one client ID put each other off in turn: each tries again after waits that grow
// (a connection closed soon after it began does not start them afresh), and neither leaves for
// good.
TEST_F(Broker, AClientIdTakenOverIsTriedAgain)
{
    Heard first, second;
    MqttLink firstLink(Client("twin"), first.Handler());
    MqttLink secondLink(Client("twin"), second.Handler());
    std::string error;
    ASSERT_TRUE(firstLink.Start(error)) << error;
    ASSERT_TRUE(first.WaitFor([&] { return first.connections == 1; }));
    ASSERT_TRUE(secondLink.Start(error)) << error;
    // Put off by the second, back after 1 s, put off again when the second comes back after
    // 1 s, and back once more after 4 s.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(first.WaitFor([&] { return first.connections == 3; }, 12000ms))
        << first.connections << " connections; last down: " << (first.downs.empty() ? "none" : first.downs.back().why);
    EXPECT_GE(std::chrono::steady_clock::now() - before, 5s) << "the second wait was not longer than the first";
    const std::lock_guard lock(first.mutex);
    ASSERT_GE(first.downs.size(), 2u);
    EXPECT_FALSE(first.downs.front().refused);
}

// A broker that goes away is tried again after the waits, and a link stopped while it waits
// ends at once.
TEST_F(Broker, ALostBrokerIsTriedAgainAndAWaitingLinkStopsAtOnce)
{
    Heard heard;
    MqttLink link(Client("patient"), heard.Handler());
    std::string error;
    ASSERT_TRUE(link.Start(error)) << error;
    ASSERT_TRUE(heard.WaitFor([&] { return heard.connections == 1; }));
    StopBroker();
    ASSERT_TRUE(heard.WaitFor([&] { return heard.downs.size() >= 2; }, 4000ms))
        << "lost, then the first attempt after 1 s fails";
    EXPECT_FALSE(heard.downs[0].refused);
    EXPECT_NE(heard.downs[1].why.find("cannot reach the broker 127.0.0.1:" + std::to_string(port)), std::string::npos)
        << heard.downs[1].why;
    const auto before = std::chrono::steady_clock::now();
    link.Stop(false);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1000ms);
}

// A listening socket whose queue of connections is full: the kernel drops each further SYN, so
// that a connection to it is neither made nor refused (a blocking connect() waits two minutes).
class DeafPort {
public:
    DeafPort()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 0);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // The queue holds one; the second waits in SYN_SENT as every later one will.
        for (int i = 0; i < 2; ++i) {
            const int filler = socket(AF_INET, SOCK_STREAM, 0);
            fcntl(filler, F_SETFL, O_NONBLOCK);
            connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers_.push_back(filler);
        }
    }
    ~DeafPort()
    {
        for (const int filler : fillers_)
            close(filler);
        close(listener_);
    }
    int Port() const { return port_; }
    // The connections to it that wait for an answer to their SYN (from /proc/net/tcp).
    int Waiting() const
    {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        std::getline(table, line);
        int waiting = 0;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const std::size_t colon = remote.find(':');
            if (colon != std::string::npos && std::stoi(remote.substr(colon + 1), nullptr, 16) == port_ && state == "02")
                ++waiting;
        }
        return waiting;
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// Stopping never waits on the network: not on a connection the broker never answers, nor on a
// name lookup that does not end; and nothing is heard from the link once Stop has returned.
TEST(MqttLinkStop, TakesAtMostASecondWhateverTheNetworkDoes)
{
    DeafPort deaf;
    const int fillersWaiting = deaf.Waiting();
    ASSERT_GE(fillersWaiting, 1) << "a connection to the deaf port is neither made nor refused";
    Heard heard;
    MqttLink::Settings settings;
    settings.broker.host = "127.0.0.1";
    settings.broker.port = deaf.Port();
    settings.clientId = "unanswered";
    std::string error;
    {
        MqttLink link(settings, heard.Handler());
        const auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(link.Start(error)) << error;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms) << "the caller's thread never waits";
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (deaf.Waiting() == fillersWaiting && std::chrono::steady_clock::now() < deadline)
            usleep(5000);
        ASSERT_GT(deaf.Waiting(), fillersWaiting) << "the link is trying to connect";
        const auto before = std::chrono::steady_clock::now();
        link.Stop(true);
        const auto stopTime = std::chrono::steady_clock::now() - before;
        EXPECT_LE(stopTime, MqttLink::kStopWithin);
        std::printf("stopped while connecting to a port that accepts nothing in %.3f s\n",
                    std::chrono::duration<double>(stopTime).count());
    }
    // The link's thread ended rather than being left inside a connect() that waits on: its
    // attempt is closed with the link.
    EXPECT_EQ(deaf.Waiting(), fillersWaiting);

    // The name lookup of a link that stops is left to end by itself.
    Heard lookingUp;
    settings.broker.host = kHangingName;
    settings.clientId = "looking-up";
    {
        MqttLink lookingUpLink(settings, lookingUp.Handler());
        ASSERT_TRUE(lookingUpLink.Start(error)) << error;
        HangingLookup& lookup = Lookup();
        {
            std::unique_lock lock(lookup.mutex);
            ASSERT_TRUE(lookup.changed.wait_for(lock, 5s, [&lookup] { return lookup.entered; }));
        }
        const auto before = std::chrono::steady_clock::now();
        lookingUpLink.Stop(true);
        const auto lookupStopTime = std::chrono::steady_clock::now() - before;
        EXPECT_LE(lookupStopTime, MqttLink::kStopWithin);
        std::printf("stopped inside a name lookup that does not end in %.3f s\n",
                    std::chrono::duration<double>(lookupStopTime).count());
    }
    HangingLookup& lookup = Lookup();
    std::unique_lock lock(lookup.mutex);
    lookup.released = true;
    lookup.changed.notify_all();
    ASSERT_TRUE(lookup.changed.wait_for(lock, 5s, [&lookup] { return lookup.left; }));
    lock.unlock();
    // The lookup's failure comes after the stop: a thread that reported it now would do so here.
    const std::lock_guard heardLock(lookingUp.mutex);
    EXPECT_TRUE(lookingUp.downs.empty()) << lookingUp.downs.front().why;
}

// The dynamic-security plugin refuses what its roles do not grant (with an access-list file,
// Debian's mosquitto grants a subscription it then never serves): each refusal is read and
// handed on with the topic, and the link stays connected.
TEST_F(Broker, RefusedSubscriptionsAndMessagesAreHandedOn)
{
    const std::string plugin = "/usr/lib/x86_64-linux-gnu/mosquitto_dynamic_security.so";
    if (access(plugin.c_str(), R_OK) != 0 || access("/usr/bin/mosquitto_ctrl", X_OK) != 0)
        GTEST_SKIP() << "mosquitto's dynamic-security plugin is not installed";
    StopBroker();
    const std::string file = folder + "/dynsec.json";
    unlink(file.c_str());
    ASSERT_EQ(std::system(("mosquitto_ctrl dynsec init '" + file + "' admin secret >/dev/null").c_str()), 0);
    // The administrator may read and write granted/# and write lonely/#, and nothing else.
    nlohmann::json config = nlohmann::json::parse(std::ifstream(file));
    nlohmann::json& acls = config["roles"][0]["acls"];
    acls = nlohmann::json::array();
    for (const char* type : {"publishClientSend", "publishClientReceive", "subscribePattern"})
        acls.push_back({{"acltype", type}, {"topic", "granted/#"}, {"allow", true}});
    acls.push_back({{"acltype", "publishClientSend"}, {"topic", "lonely/#"}, {"allow", true}});
    std::ofstream(file) << config.dump();
    StartBroker("allow_anonymous false\nplugin " + plugin + "\nplugin_opt_config_file " + file + "\n");

    Heard heard;
    MqttLink::Settings settings = Client("judged", {"granted/#", "denied/#"});
    settings.user = "admin";
    settings.password = "secret";
    MqttLink link(settings, heard.Handler());
    std::string error;
    ASSERT_TRUE(link.Start(error)) << error;
    const std::optional<Acknowledgement> granted = heard.AnswerTo(kSubscription, "granted/#");
    const std::optional<Acknowledgement> denied = heard.AnswerTo(kSubscription, "denied/#");
    ASSERT_TRUE(granted && denied);
    EXPECT_FALSE(granted->Refused());
    EXPECT_TRUE(denied->Refused());
    EXPECT_EQ(denied->reason, 0x87);
    EXPECT_EQ(denied->Text(), "the broker refused the subscription to denied/#: not authorized");

    struct Case {
        const char* topic;
        int reason;
    } cases[] = {
        {"granted/x", 0x00},  // taken, and heard by the link itself
        {"lonely/x", 0x10},   // taken; nobody listens
        {"denied/x", 0x87},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(link.Publish(c.topic, "{}", 1, false)) << c.topic;
        const std::optional<Acknowledgement> answer = heard.AnswerTo(kPublication, c.topic);
        ASSERT_TRUE(answer) << c.topic;
        EXPECT_EQ(answer->reason, c.reason) << c.topic;
        EXPECT_EQ(answer->Refused(), c.reason >= 0x80) << c.topic;
    }
    EXPECT_EQ(heard.AnswerTo(kPublication, "denied/x")->Text(), "the broker refused the message on denied/x: not authorized");
    EXPECT_TRUE(link.Connected());
    const std::lock_guard lock(heard.mutex);
    EXPECT_EQ(heard.connections, 1);
    EXPECT_TRUE(heard.downs.empty());
}

// An mqtts:// broker: a link trusting the broker's certificate authority (--mqtt-ca) talks to
// it; one trusting only the system's authorities never connects and says why.
TEST_F(Broker, TlsWithTheBrokersCertificateAuthority)
{
    if (access("/usr/bin/openssl", X_OK) != 0)
        GTEST_SKIP() << "openssl is not installed";
    StopBroker();
    const std::string make =
        "cd '" + folder + "' && printf 'subjectAltName=IP:127.0.0.1\\n' >san.ext && "
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=hall test CA' && "
        "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj '/CN=127.0.0.1' && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile san.ext";
    ASSERT_EQ(std::system(("(" + make + ") >/dev/null 2>&1").c_str()), 0) << make;
    StartBroker("cafile " + folder + "/ca.pem\ncertfile " + folder + "/server.pem\nkeyfile " + folder + "/server.key\n");

    Heard trusting, doubting;
    MqttLink::Settings settings = Client("trusting", {"t/#"});
    settings.broker.tls = true;
    settings.broker.caFile = folder + "/ca.pem";
    MqttLink link(settings, trusting.Handler());
    MqttLink::Settings otherSettings = Client("doubting");
    otherSettings.broker.tls = true;
    MqttLink other(otherSettings, doubting.Handler());
    std::string error;
    ASSERT_TRUE(link.Start(error)) << error;
    ASSERT_TRUE(other.Start(error)) << error;
    ASSERT_TRUE(trusting.AnswerTo(kSubscription, "t/#"));
    ASSERT_TRUE(link.Publish("t/tls", "sealed", 1, false));
    ASSERT_TRUE(trusting.WaitFor([&] { return !trusting.messages.empty(); }));
    EXPECT_EQ(trusting.messages.front().payload, "sealed");
    ASSERT_TRUE(doubting.WaitFor([&] { return !doubting.downs.empty(); }));
    EXPECT_EQ(doubting.connections, 0);
    EXPECT_FALSE(doubting.downs.front().why.empty());
}

}  // namespace
