/*
 * Keeps successive presentations at least one 60 Hz period apart, waiting out the remainder in a
 * nested event loop; the first call never waits.
 */
#include "platform/FramePacer.h"

#include "platform/InputGate.h"

#include <QEventLoop>
#include <QTimer>

namespace {

// Waits like a pause: windows keep painting, input waits.
void WaitInEventLoop(FramePacer::Clock::time_point until)
{
    // Rounded up so that 0.3 ms left waits 1 ms instead of truncating to none.
    auto remaining = std::chrono::ceil<std::chrono::milliseconds>(until - FramePacer::Clock::now());
    if (remaining.count() <= 0)
        return;
    InputGate::Holding hold;
    QEventLoop loop;
    QTimer::singleShot(remaining, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::AllEvents);
}

}  // namespace

FramePacer::FramePacer()
    : period(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / 60.0))),
      now(&Clock::now),
      waitUntil(&WaitInEventLoop)
{
}

void FramePacer::WaitForRefresh()
{
    if (lastPresented_) {
        const Clock::time_point next = *lastPresented_ + period;
        if (now() < next)
            waitUntil(next);
    }
    // Read again after the wait, so a late frame delays the next instead of causing a catch-up
    // burst.
    lastPresented_ = now();
}
