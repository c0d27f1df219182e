#include "platform/runtime/MessageLoop.h"

#include "platform/forms/InputGate.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

void HandleWaitingMessages()
{
    InputGate::ReleaseHeld();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void HandleWindowSystemMessages()
{
    InputGate::Holding hold;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitHoldingInput(std::chrono::steady_clock::duration duration)
{
    const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(duration);
    if (milliseconds.count() <= 0)
        return;
    InputGate::Holding hold;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::AllEvents);
}
