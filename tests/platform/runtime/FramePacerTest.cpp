#include "platform/runtime/FramePacer.h"

#include "glyphs/Banner.h"
#include "platform/runtime/LiveServices.h"
#include "support/FormFixture.h"

#include <string>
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
        const WindowSystemPaceScope scope(pacer, FramePacer::WindowSystemPace{[&clock](FramePacer::Clock::duration) {
                                                                                  clock.now += 40ms;
                                                                                  return true;
                                                                              },
                                                                              [&asked] { ++asked; }});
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

// A compositor that takes every frame at once while it draws, and none while it has stopped
// (an output asleep): a wait for it then lasts as long as it is allowed to.
struct FakeCompositor {
    FakeDisplayClock& clock;
    bool drawing = true;
    std::vector<FramePacer::Clock::duration> limits;  // of the waits while it has stopped

    FramePacer::WindowSystemPace Pace()
    {
        return {[this](FramePacer::Clock::duration limit) {
                    if (drawing)
                        return true;
                    limits.push_back(limit);
                    clock.now += limit;
                    return false;
                },
                [] {}};
    }
};

// The compositor stops drawing for a while, then draws again: the show keeps the refresh's pace
// all along (after one bounded wait), the frames meanwhile are the ones not shown, and the log
// says so when the stop lasts, and when it is over; a short stop is not told.
TEST(FramePacer, ACompositorThatStopsDrawingLeavesTheShowAtTheRefreshsPace)
{
    struct Case {
        int framesStopped;
        bool told;
    } const cases[] = {{180, true}, {30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.framesStopped);
        FramePacer pacer;
        FakeDisplayClock clock;
        clock.Install(pacer);
        std::vector<std::string> told;
        pacer.tell = [&told](const std::string& text) { told.push_back(text); };
        FakeCompositor compositor{clock, true, {}};
        const WindowSystemPaceScope scope(pacer, compositor.Pace());
        auto present = [&](int frames) {
            int notShown = 0;
            for (int frame = 0; frame < frames; ++frame) {
                clock.now += 2ms;
                pacer.WaitForRefresh();
                notShown += !pacer.LastFrameShown();
            }
            return notShown;
        };
        EXPECT_EQ(present(60), 0);
        compositor.drawing = false;
        const auto stopped = clock.now;
        EXPECT_EQ(present(c.framesStopped), c.framesStopped);
        // One wait of three refreshes, then the refresh's pace.
        EXPECT_LE(clock.now - stopped, c.framesStopped * pacer.period + pacer.windowSystemWait + 1ms);
        ASSERT_FALSE(compositor.limits.empty());
        EXPECT_EQ(compositor.limits.front(), pacer.windowSystemWait);
        for (size_t i = 1; i < compositor.limits.size(); ++i)
            EXPECT_EQ(compositor.limits[i], FramePacer::Clock::duration::zero()) << "wait " << i;
        EXPECT_EQ(told.size(), c.told ? 1u : 0u);
        compositor.drawing = true;
        EXPECT_EQ(present(60), 0);
        if (c.told) {
            ASSERT_EQ(told.size(), 2u);
            EXPECT_NE(told[0].find("the compositor stopped drawing the window"), std::string::npos) << told[0];
            EXPECT_NE(told[1].find("draws the window again"), std::string::npos) << told[1];
            EXPECT_NE(told[1].find(std::to_string(c.framesStopped) + " frames were not shown"), std::string::npos) << told[1];
        } else {
            EXPECT_TRUE(told.empty()) << told.front();
        }
    }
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
