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
    if (lastPresented_) {
        const Clock::time_point next = *lastPresented_ + period;
        if (now() < next)
            waitUntil(next);
        if (windowSystem_.waitForLastFrame)
            windowSystem_.waitForLastFrame();
    }
    if (windowSystem_.askForNextFrame)
        windowSystem_.askForNextFrame();
    lastPresented_ = now();
}
