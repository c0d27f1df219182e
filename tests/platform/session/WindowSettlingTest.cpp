// When a show may start on the window: once the window system has shown it in its final state
// and its size has stood still for a while, or once the wait has lasted its longest.
#include "platform/session/WindowSettling.h"

#include "support/FormFixture.h"

#include <QCoreApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(SettlingRule, StartsOnceShownInTheFinalStateAndStillForTheQuietTimeOrAtTheLongestWait)
{
    const Clock::time_point asked{};
    const milliseconds quiet{200}, longest{2000};
    struct Case {
        const char* name;
        bool shown, finalState;
        int changedAt, now;  // milliseconds after the ask
        SettleVerdict verdict;
    };
    const Case cases[] = {
        {"still for exactly the quiet time", true, true, 0, 200, SettleVerdict::Start},
        {"one millisecond short of it", true, true, 0, 199, SettleVerdict::Wait},
        {"changed before the ask", true, true, -500, 0, SettleVerdict::Start},
        {"still, but not yet maximised", true, false, -500, 1999, SettleVerdict::Wait},
        {"still, but not shown", false, true, -500, 1999, SettleVerdict::Wait},
        {"never settles: the longest wait", true, false, 1900, 2000, SettleVerdict::StartAnyway},
        {"still changing at the longest wait", true, true, 1990, 2000, SettleVerdict::StartAnyway},
        {"settled at the longest wait starts as settled", true, true, 1800, 2000, SettleVerdict::Start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowLook look{c.shown, c.finalState, asked + milliseconds(c.changedAt)};
        EXPECT_EQ(WeighSettling(look, asked + milliseconds(c.now), asked, quiet, longest), c.verdict);
    }
}

class SettlingWindow : public FormFixture {
protected:
    // Runs the message loop until `done` or for `most` at the longest.
    static void RunUntil(const std::function<bool()>& done, milliseconds most = milliseconds(20000))
    {
        const auto end = Clock::now() + most;
        while (!done() && Clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
};

TEST_F(SettlingWindow, AResizedWindowSettlesOnlyAfterItsSizeStoodStillForTheQuietTime)
{
    TForm1* f = Open(400, 300);
    WindowSettling settling(*f, WindowSettling::Timing{milliseconds(150), milliseconds(60000)});
    RunUntil([&] { return settling.Look().shown; });
    ASSERT_TRUE(settling.Look().shown) << "the offscreen window was never exposed";

    // Three resizes 50 ms apart: each starts the quiet time again.
    int told = 0;
    Clock::time_point lastResize, toldAt;
    for (int i = 0; i < 3; ++i) {
        f->SetClientSize(420 + 10 * i, 300);
        lastResize = Clock::now();
        EXPECT_FALSE(settling.Settled([&] {
            ++told;
            toldAt = Clock::now();
        })) << "a window resized just now counts as settled";
        RunUntil([] { return false; }, milliseconds(50));
    }
    RunUntil([&] { return told > 0; });
    ASSERT_EQ(told, 3) << "every waiting ask is told once, together";
    EXPECT_GE(toldAt - lastResize, milliseconds(150)) << "told before the size stood still for the quiet time";
    EXPECT_EQ(f->ClientWidth(), 440);
    EXPECT_TRUE(settling.Settled({})) << "a settled window is settled for the next ask too";
}

TEST_F(SettlingWindow, AWindowNeverMaximisedStartsTheShowAfterTheLongestWaitAndAMaximisedOneAtOnce)
{
    TForm1* f = Open(400, 300);
    QScreen* screen = f->Widget()->screen();
    ASSERT_NE(screen, nullptr);
    ASSERT_LT(400, screen->availableGeometry().width() - 100) << "the offscreen screen is too small for this test";
    // Asked to be maximised, and left at 400 x 300 by a window system that never maximises it.
    f->SetWindowState(wsMaximized);
    WindowSettling settling(*f, WindowSettling::Timing{milliseconds(50), milliseconds(400)});
    const Clock::time_point asked = Clock::now();
    Clock::time_point toldAt;
    bool told = false;
    ASSERT_FALSE(settling.Settled([&] {
        told = true;
        toldAt = Clock::now();
    }));
    RunUntil([&] { return told; });
    ASSERT_TRUE(told);
    EXPECT_GE(toldAt - asked, milliseconds(400)) << "told before the longest wait, though the window never settled";
    EXPECT_FALSE(settling.Look().finalState);
    EXPECT_TRUE(settling.Settled({})) << "after the longest wait the show starts anyway";
    EXPECT_FALSE(settling.Settled({})) << "the next show waits again";

    // Maximised at last: it settles after the quiet time.
    f->Widget()->setGeometry(screen->availableGeometry());
    RunUntil([&] { return settling.Look().finalState && settling.Settled({}); });
    EXPECT_TRUE(settling.Look().finalState);
    EXPECT_TRUE(settling.Settled({}));
}

}  // namespace
