#include "platform/runtime/FramePacer.h"

#include "platform/base/DisplayRefresh.h"
#include "platform/base/Log.h"
#include "platform/runtime/MessageLoop.h"

#include <cstdio>

namespace {

std::string SecondsText(FramePacer::Clock::duration duration)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(duration).count());
    return text;
}

}  // namespace

FramePacer::FramePacer()
    : period(RefreshPeriod()),
      windowSystemWait(3 * period),
      now(&Clock::now),
      waitUntil([](Clock::time_point until) { WaitHoldingInput(until - Clock::now()); }),
      tell([](const std::string& text) { LogInfo(LogTopic::Program, text); })
{
}

void FramePacer::PaceAlsoBy(WindowSystemPace pace)
{
    windowSystem_ = std::move(pace);
    drawing_ = true;
    toldStopped_ = false;
    framesNotShown_ = 0;
}

void FramePacer::WaitForRefresh()
{
    std::optional<Clock::time_point> due;
    if (lastPresented_) {
        due = *lastPresented_ + period;
        if (now() < *due)
            waitUntil(*due);
        if (windowSystem_.waitForLastFrame)
            WaitForWindowSystem(*due);
    }
    if (windowSystem_.askForNextFrame)
        windowSystem_.askForNextFrame();
    const Clock::time_point presented = now();
    // A frame presented less than half a refresh after it was due counts from when it was due:
    // the wait's timer rounds up to whole milliseconds and wakes a little late, and counting from
    // the wake would stretch every period by that much (a banner's cycle by several frames).
    lastPresented_ = due && presented >= *due && presented - *due < period / 2 ? *due : presented;
}

void FramePacer::WaitForWindowSystem(Clock::time_point frameDue)
{
    // While the window system draws, a frame waits for it (a bounded wait); once it has stopped,
    // a frame only looks whether it has taken the last one, so that the show keeps its pace.
    const bool taken = windowSystem_.waitForLastFrame(drawing_ ? windowSystemWait : Clock::duration::zero());
    if (taken && !drawing_) {
        drawing_ = true;
        if (toldStopped_)
            tell("the compositor draws the window again after " + SecondsText(now() - stoppedAt_) + "; " +
                 std::to_string(framesNotShown_) + " frames were not shown meanwhile");
        toldStopped_ = false;
    } else if (!taken) {
        if (drawing_) {
            drawing_ = false;
            // It stopped when the frame waited for was due to be taken.
            stoppedAt_ = frameDue;
            framesNotShown_ = 0;
        }
        ++framesNotShown_;
        if (!toldStopped_ && now() - stoppedAt_ >= quietBeforeTelling) {
            toldStopped_ = true;
            tell("the compositor stopped drawing the window (its output asleep, or the window hidden): frames go on at "
                 "the display's pace and are counted as not shown until it draws again");
        }
    }
}
