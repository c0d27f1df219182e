#include "app/BoothServices.h"
#include "app/WatchdogPicture.h"
#include "platform/session/PictureSight.h"
#include "platform/session/SystemdNotifier.h"
#include "support/FormFixture.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// systemd's end of the notification socket: a datagram socket the booth is told of by
// NOTIFY_SOCKET, with a watchdog interval of 400 ms (pings due every 200 ms).
class Watchdog : public FormFixture {
protected:
    static constexpr milliseconds kInterval{400};

    void SetUp() override
    {
        FormFixture::SetUp();
        f = Open(400, 300);
        path = "/tmp/booth-watchdog-" + std::to_string(getpid());
        unlink(path.c_str());
        socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        setenv("NOTIFY_SOCKET", path.c_str(), 1);
        setenv("WATCHDOG_USEC", std::to_string(kInterval.count() * 1000).c_str(), 1);
        unsetenv("WATCHDOG_PID");
        booth.emplace(services, nullptr, BoothServices::Settings{});
        notifier.emplace(*f, WatchdogPicture(*booth, sight));
    }
    void TearDown() override
    {
        notifier.reset();
        booth.reset();
        unsetenv("NOTIFY_SOCKET");
        unsetenv("WATCHDOG_USEC");
        close(socket_);
        unlink(path.c_str());
        FormFixture::TearDown();
    }

    // Runs the message loop for `span`, calling `step` every 20 ms; the times of the pings heard.
    std::vector<Clock::time_point> Pings(milliseconds span, const std::function<void()>& step = {})
    {
        std::vector<Clock::time_point> pings;
        const auto end = Clock::now() + span;
        while (Clock::now() < end) {
            if (step)
                step();
            const auto next = Clock::now() + milliseconds(20);
            while (Clock::now() < next) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                char message[256];
                for (ssize_t n; (n = recv(socket_, message, sizeof message, 0)) > 0;)
                    if (std::string(message, std::size_t(n)).find("WATCHDOG=1") != std::string::npos)
                        pings.push_back(Clock::now());
                usleep(1000);
            }
        }
        return pings;
    }
    // The middle spacing of the pings, in milliseconds.
    static long MedianSpacing(const std::vector<Clock::time_point>& pings)
    {
        std::vector<long> spacings;
        for (std::size_t i = 1; i < pings.size(); ++i)
            spacings.push_back(std::chrono::duration_cast<milliseconds>(pings[i] - pings[i - 1]).count());
        if (spacings.empty())
            return -1;
        std::nth_element(spacings.begin(), spacings.begin() + long(spacings.size() / 2), spacings.end());
        return spacings[spacings.size() / 2];
    }

    TForm1* f = nullptr;
    std::string path;
    int socket_ = -1;
    std::optional<BoothServices> booth;
    PictureSight sight;
    std::optional<SystemdNotifier> notifier;
};

// Half the interval, not the whole: 200 ms apart, where 400 would fail.
constexpr long kLow = 150, kHigh = 300;

TEST_F(Watchdog, PingsAtHalfTheIntervalWhileThePictureLives)
{
    const auto idle = Pings(milliseconds(1400));
    EXPECT_GE(idle.size(), 4u) << "no show runs: the turning loop pings";
    EXPECT_GE(MedianSpacing(idle), kLow);
    EXPECT_LE(MedianSpacing(idle), kHigh);

    // A show stuck in its own work: the loop turns, nothing is presented, nothing waits.
    booth->ShowStarted("stuck");
    const auto still = Pings(milliseconds(1400), [this] { booth->MessageLoopTurn(); });
    const auto lastStill = std::count_if(still.begin(), still.end(), [&](Clock::time_point t) {
        return t > still.front() + kInterval;
    });
    EXPECT_EQ(lastStill, 0) << "pings went on while the picture stood still (" << still.size() << " in 1.4 s)";

    // It presents again: the pings come back, at half the interval.
    const auto moving = Pings(milliseconds(1400), [this] { booth->PresentFrame(*f); });
    EXPECT_GE(moving.size(), 4u);
    EXPECT_GE(MedianSpacing(moving), kLow);
    EXPECT_LE(MedianSpacing(moving), kHigh);

    // A message box open for 1.4 s (the person reads it): alive throughout.
    std::vector<Clock::time_point> boxed;
    services.onBox = [&](const ScriptedServices::Box&) { boxed = Pings(milliseconds(1400)); };
    booth->Message("booth", "long");
    EXPECT_GE(boxed.size(), 4u) << "a long box stopped the pings";
    EXPECT_LE(MedianSpacing(boxed), kHigh);
    booth->ShowEnded("stuck");
}

// A show nobody sees: the pings go on for the watchdog's interval, while the booth brings its
// window back, and stop after it; seen again, they come back. With no show running a hidden
// window (a closed booth's sleeping display) is pinged.
TEST_F(Watchdog, AHiddenWindowStopsThePingsDuringAShowAfterTheIntervalAndTheyComeBackOnceItIsSeen)
{
    const auto idleHiddenAt = Clock::now();
    sight.Set(PictureSight::kCovered, true, idleHiddenAt);
    const auto idle = Pings(milliseconds(1400));
    EXPECT_GE(std::count_if(idle.begin(), idle.end(), [&](Clock::time_point t) { return t > idleHiddenAt + 2 * kInterval; }), 2)
        << "no show runs: a covered window stopped the pings";
    sight.Set(PictureSight::kCovered, false, Clock::now());

    booth->ShowStarted("moving");
    const auto present = [this] { booth->PresentFrame(*f); };
    for (const PictureSight::Hiding why : {PictureSight::kUnmapped, PictureSight::kMinimised, PictureSight::kCovered}) {
        SCOPED_TRACE(why);
        const auto hiddenAt = Clock::now();
        sight.Set(why, true, hiddenAt);
        const auto hidden = Pings(milliseconds(1600), present);
        EXPECT_GE(std::count_if(hidden.begin(), hidden.end(), [&](Clock::time_point t) { return t <= hiddenAt + kInterval; }), 1)
            << "the pings stopped at once, leaving no time to bring the window back";
        EXPECT_EQ(std::count_if(hidden.begin(), hidden.end(), [&](Clock::time_point t) { return t > hiddenAt + 2 * kInterval; }), 0)
            << "pings went on while the window stayed hidden (" << hidden.size() << " in 1.6 s)";
        sight.Set(why, false, Clock::now());
        const auto seen = Pings(milliseconds(1400), present);
        EXPECT_GE(seen.size(), 4u) << "seen again, the window is not pinged";
    }
    booth->ShowEnded("moving");
}

TEST(PictureSight, HiddenForAnyReasonSinceTheFirstAndSeenWhenNoneIsLeft)
{
    const Clock::time_point t0{};
    PictureSight sight;
    EXPECT_TRUE(sight.Seen());
    sight.Set(PictureSight::kUnmapped, true, t0);
    sight.Set(PictureSight::kMinimised, true, t0 + milliseconds(300));
    EXPECT_EQ(sight.Why(), "minimised");
    struct Case {
        int at, within;
        bool alive;
    };
    // Hidden since t0, the first reason's time: alive up to and including `within` after it.
    for (const Case& c : {Case{0, 0, true}, Case{400, 400, true}, Case{401, 400, false}, Case{10000, 400, false}}) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(sight.SeenWithin(milliseconds(c.within), t0 + milliseconds(c.at)), c.alive);
    }
    EXPECT_EQ(sight.HiddenFor(t0 + milliseconds(500)), milliseconds(500));
    sight.Set(PictureSight::kMinimised, false, t0 + milliseconds(600));
    EXPECT_FALSE(sight.Seen()) << "still unmapped";
    EXPECT_EQ(sight.Why(), "unmapped");
    sight.Set(PictureSight::kUnmapped, false, t0 + milliseconds(700));
    EXPECT_TRUE(sight.Seen());
    EXPECT_TRUE(sight.SeenWithin(milliseconds(0), t0 + milliseconds(100000)));
    EXPECT_EQ(sight.Why(), "");
    sight.Set(PictureSight::kCovered, true, t0 + milliseconds(800));
    EXPECT_EQ(sight.Why(), "covered by another window");
    EXPECT_FALSE(sight.SeenWithin(milliseconds(100), t0 + milliseconds(901))) << "hidden anew from its new time";
    EXPECT_TRUE(sight.SeenWithin(milliseconds(100), t0 + milliseconds(900)));
}

}  // namespace
