// The link to an MQTT broker, against Debian's mosquitto on a loopback port of its own.
#include "remote/hall/MqttLink.h"

#include <gtest/gtest.h>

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
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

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

    MqttLink::Handler Handler()
    {
        return {[this] { Note([this] { ++connections; }); },
                [this](const MqttLink::Down& down) { Note([this, down] { downs.push_back(down); }); },
                [this](const MqttLink::Message& message) { Note([this, message] { messages.push_back(message); }); }};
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
};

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
    // A broker on a free loopback port with `listener` lines besides the port's.
    void StartBroker(const std::string& listener)
    {
        port = FreePort();
        const passwd* user = getpwuid(getuid());
        std::ofstream(folder + "/mosquitto.conf") << "listener " << port << " 127.0.0.1\n" << listener
                                                  << "allow_anonymous true\npersistence false\nlog_dest none\n"
                                                  << "user " << (user ? user->pw_name : "root") << "\n";
        pid = fork();
        if (pid == 0) {
            // Its one warning (run as root, in a container) is not the test's.
            if (!freopen("/dev/null", "w", stderr))
                _exit(126);
            execl("/usr/sbin/mosquitto", "mosquitto", "-c", (folder + "/mosquitto.conf").c_str(), nullptr);
            _exit(127);
        }
        // Ready once it takes connections.
        for (int i = 0; i < 100 && !Listening(); ++i)
            usleep(20000);
        ASSERT_TRUE(Listening());
    }
    void StopBroker()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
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

// Messages both ways, the will published when a link stops with it, and a link put off by
// another of the same client ID that does not take its place back.
TEST_F(Broker, MessagesTheWillAndAClientIdTakenOver)
{
    Heard watcher, speaker, twin;
    MqttLink watching(Client("watcher", {"t/#"}), watcher.Handler());
    MqttLink::Settings speakerSettings = Client("speaker");
    speakerSettings.will = MqttLink::Message{"t/will", R"({"online": false})", true};
    MqttLink speaking(speakerSettings, speaker.Handler());
    std::string error;
    ASSERT_TRUE(watching.Start(error)) << error;
    ASSERT_TRUE(speaking.Start(error)) << error;
    ASSERT_TRUE(watcher.WaitFor([&] { return watcher.connections == 1; }));
    ASSERT_TRUE(speaker.WaitFor([&] { return speaker.connections == 1; }));
    // The subscription is made in the connection's callback: give it a moment by asking until
    // the first message arrives.
    ASSERT_TRUE(watcher.WaitFor(
        [&] {
            speaking.Publish("t/x", "hello", 1, false);
            return !watcher.messages.empty();
        },
        5000ms));
    EXPECT_EQ(watcher.messages.front().topic, "t/x");
    EXPECT_EQ(watcher.messages.front().payload, "hello");

    speaking.Stop(true);
    ASSERT_TRUE(watcher.WaitFor([&] {
        return std::any_of(watcher.messages.begin(), watcher.messages.end(), [](const auto& m) { return m.topic == "t/will"; });
    })) << "the will is published when the link stops with it";

    // The broker closes the older connection without a word; after one try back, the older link
    // leaves the place to the newer, which keeps it for good.
    MqttLink twinLink(Client("watcher"), twin.Handler());
    ASSERT_TRUE(twinLink.Start(error)) << error;
    ASSERT_TRUE(watcher.WaitFor([&] { return !watcher.downs.empty() && watcher.downs.back().takenOver; }, 8000ms))
        << (watcher.downs.empty() ? std::string("nothing heard") : watcher.downs.back().why);
    EXPECT_EQ(watcher.connections, 2);
    std::size_t twinDowns = 0;
    {
        const std::lock_guard lock(twin.mutex);
        twinDowns = twin.downs.size();
    }
    EXPECT_LE(twinDowns, 1u);
    EXPECT_FALSE(twin.WaitFor([&] { return twin.downs.size() > twinDowns; }, 3000ms)) << "the older link came back";
    EXPECT_TRUE(twinLink.Connected());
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
    const auto before = std::chrono::steady_clock::now();
    link.Stop(false);
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1000ms);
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
    ASSERT_TRUE(trusting.WaitFor(
        [&] {
            link.Publish("t/tls", "sealed", 1, false);
            return !trusting.messages.empty();
        },
        5000ms));
    EXPECT_EQ(trusting.messages.front().payload, "sealed");
    ASSERT_TRUE(doubting.WaitFor([&] { return !doubting.downs.empty(); }));
    EXPECT_EQ(doubting.connections, 0);
    EXPECT_FALSE(doubting.downs.front().why.empty());
}

}  // namespace
