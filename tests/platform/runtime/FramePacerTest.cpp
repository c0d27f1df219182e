#include "platform/runtime/FramePacer.h"

#include "glyphs/Banner.h"
#include "platform/runtime/LiveServices.h"
#include "support/FormFixture.h"

#include <vector>

namespace {

using namespace std::chrono_literals;

// A display clock that only moves when the pacer waits or a frame's drawing takes time.
struct FakeDisplayClock {
    FramePacer::Clock::time_point now{};
    std::vector<FramePacer::Clock::time_point> presented;
    int waits = 0;

    void Install(FramePacer& pacer)
    {
        pacer.now = [this] { return now; };
        pacer.waitUntil = [this](FramePacer::Clock::time_point until) {
            ++waits;
            if (until > now)
                now = until;
        };
    }
};

TEST(FramePacer, FastFramesArePresentedOncePerRefresh)
{
    FramePacer pacer;
    FakeDisplayClock clock;
    clock.Install(pacer);
    for (int frame = 0; frame < 37; ++frame) {
        clock.now += 2ms;  // drawing a frame takes far less than a refresh
        pacer.WaitForRefresh();
        clock.presented.push_back(clock.now);
    }
    ASSERT_EQ(clock.presented.size(), 37u);
    for (size_t i = 1; i < clock.presented.size(); ++i)
        EXPECT_GE(clock.presented[i] - clock.presented[i - 1], pacer.period) << "frame " << i;
    EXPECT_LT(clock.presented.back() - clock.presented.front(), 37 * pacer.period);
}

// The wait's timer wakes up to 2 ms late: the frames still keep the display's pace over a
// banner cell, not a refresh and 2 ms each.
TEST(FramePacer, AWaitThatWakesLateDoesNotStretchThePace)
{
    FramePacer pacer;
    FakeDisplayClock clock;
    clock.Install(pacer);
    pacer.waitUntil = [&clock](FramePacer::Clock::time_point until) { clock.now = until + 2ms; };
    for (int frame = 0; frame < 37; ++frame) {
        pacer.WaitForRefresh();
        clock.presented.push_back(clock.now);
    }
    EXPECT_LE(clock.presented.back() - clock.presented.front(), 36 * pacer.period + 2ms);
}

TEST(FramePacer, SlowFramesNeverWait)
{
    FramePacer pacer;
    FakeDisplayClock clock;
    clock.Install(pacer);
    for (int frame = 0; frame < 10; ++frame) {
        clock.now += 20ms;
        pacer.WaitForRefresh();
    }
    EXPECT_EQ(clock.waits, 0);
}

// A compositor slower than the refresh (one frame taken every 40 ms, say a hidden window's
// bounded wait): frames follow its pace, never the faster refresh, and each frame asks to be
// told when it is taken. Outside the scope the pacer is back on the refresh alone.
TEST(FramePacer, AWindowSystemsOwnPaceHoldsFramesBackWhileItsScopeLasts)
{
    FramePacer pacer;
    FakeDisplayClock clock;
    clock.Install(pacer);
    int asked = 0;
    {
        const WindowSystemPaceScope scope(pacer, FramePacer::WindowSystemPace{[&clock] { clock.now += 40ms; }, [&asked] { ++asked; }});
        for (int frame = 0; frame < 10; ++frame) {
            pacer.WaitForRefresh();
            clock.presented.push_back(clock.now);
        }
    }
    EXPECT_EQ(asked, 10);
    for (size_t i = 1; i < clock.presented.size(); ++i)
        EXPECT_GE(clock.presented[i] - clock.presented[i - 1], 40ms) << "frame " << i;
    const auto before = clock.now;
    pacer.WaitForRefresh();
    EXPECT_LE(clock.now - before, pacer.period) << "the window system's wait outlived its scope";
    EXPECT_EQ(asked, 10);
}

using FramePacing = FormFixture;

TEST_F(FramePacing, ACellOnAPacedWindowIsPresentedSixtyFramesASecondAndHeadlessIsNotSlowed)
{
    TForm1* f = Open(1000, 700);
    LiveServices live;
    const ServicesScope scope(live);
    FakeDisplayClock clock;
    clock.Install(live.Pacer());
    Banner banner;
    banner.SetText("\xb9\x71");  // 電
    banner.Capture(f->Canvas(), 0, 0);

    EXPECT_FALSE(live.FramePacing()) << "offscreen rendering is never paced";
    banner.DrawSpinning(f->Canvas(), 0, 0, 0.66f, nullptr);
    EXPECT_EQ(clock.waits, 0);

    live.SetFramePacing(true);
    banner.DrawSpinning(f->Canvas(), 0, 0, 0.66f, nullptr);
    EXPECT_EQ(clock.waits, 36) << "every frame but the first waits for its refresh";
    // The display refreshes 60 times a second: 36 refreshes after the first frame, the last.
    const double spanMs = std::chrono::duration<double, std::milli>(clock.now - FramePacer::Clock::time_point{}).count();
    EXPECT_NEAR(spanMs, 36 * 1000.0 / 60.0, 0.5);
}

}  // namespace
