/*
 * Runs Qt events in two ways, handing on held input first or holding it back, and keeps the nested
 * loops in a list through which EndWaits can end them. Each path that runs events counts a
 * window-system turn just before. An EndableWait enters its loop in the list and takes it out
 * again when its scope ends.
 */
#include "platform/runtime/MessageLoop.h"

#include "platform/forms/InputGate.h"
#include "platform/runtime/WindowSystemTurns.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// The nested loops of the waits running now, innermost last (GUI thread only).
std::vector<QEventLoop*>& Waits()
{
    static std::vector<QEventLoop*> waits;
    return waits;
}

}  // namespace

void HandleWaitingMessages()
{
    InputGate::ReleaseHeld();
    CountWindowSystemTurn();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void HandleWindowSystemMessages()
{
    InputGate::Holding hold;
    CountWindowSystemTurn();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitHoldingInput(std::chrono::steady_clock::duration duration)
{
    // Rounded up, so that a wait of 0.2 ms lasts 1 ms instead of returning at once.
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(duration);
    if (milliseconds.count() <= 0)
        return;
    InputGate::Holding hold;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    const EndableWait endable(loop);
    CountWindowSystemTurn();
    loop.exec(QEventLoop::AllEvents);
}

void EndWaits()
{
    // exit only asks a loop to return; the entry leaves the list later, in ~EndableWait, so the
    // list stays unchanged during this iteration.
    for (QEventLoop* loop : Waits())
        loop->exit(0);
}

EndableWait::EndableWait(QEventLoop& loop) : loop_(loop) { Waits().push_back(&loop); }

EndableWait::~EndableWait() { std::erase(Waits(), &loop_); }
