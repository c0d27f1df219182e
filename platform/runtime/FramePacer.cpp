#include "platform/runtime/FramePacer.h"

#include "platform/base/DisplayRefresh.h"
#include "platform/runtime/MessageLoop.h"

FramePacer::FramePacer()
    : period(RefreshPeriod()),
      now(&Clock::now),
      waitUntil([](Clock::time_point until) { WaitHoldingInput(until - Clock::now()); })
{
}

void FramePacer::WaitForRefresh()
{
    std::optional<Clock::time_point> due;
    if (lastPresented_) {
        due = *lastPresented_ + period;
        if (now() < *due)
            waitUntil(*due);
        if (windowSystem_.waitForLastFrame)
            windowSystem_.waitForLastFrame();
    }
    if (windowSystem_.askForNextFrame)
        windowSystem_.askForNextFrame();
    const Clock::time_point presented = now();
    // A frame presented less than half a refresh after it was due counts from when it was due:
    // the wait's timer rounds up to whole milliseconds and wakes a little late, and counting from
    // the wake would stretch every period by that much (a banner's cycle by several frames).
    lastPresented_ = due && presented >= *due && presented - *due < period / 2 ? *due : presented;
}
