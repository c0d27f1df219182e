// Between two frames presented on a paced window the message loop lets the window system
// through once: in the wait for the refresh when there was one, otherwise just before the frame
// is painted; never a second time for nothing.
#include "platform/runtime/LiveServices.h"
#include "platform/runtime/MessageLoop.h"
#include "support/FormFixture.h"

#include <QTimer>

namespace {

using FrameTurns = FormFixture;

TEST_F(FrameTurns, AFrameLetsTheWindowSystemThroughOnlyWhenNothingDidSinceTheLastFrame)
{
    TForm1* f = Open(400, 300);
    LiveServices live;
    const ServicesScope scope(live);
    live.SetFramePacing(true);
    // The refresh waits take no time and never turn the loop, as when every frame is late.
    live.Pacer().waitUntil = [](FramePacer::Clock::time_point) {};
    int ran = 0;
    const auto post = [&ran] { QTimer::singleShot(0, [&ran] { ++ran; }); };

    live.PresentFrame(*f);
    post();
    live.PresentFrame(*f);
    EXPECT_EQ(ran, 1) << "a timer due since the last frame runs before the next is painted";
    post();
    live.PresentFrame(*f);
    EXPECT_EQ(ran, 2) << "and so at every frame that did not wait in the loop";

    HandleWindowSystemMessages();  // as a wait for the refresh would
    post();
    live.PresentFrame(*f);
    EXPECT_EQ(ran, 2) << "the loop turned since the last frame: the timer waits for the next turn";
    live.PresentFrame(*f);
    EXPECT_EQ(ran, 3);
}

}  // namespace
