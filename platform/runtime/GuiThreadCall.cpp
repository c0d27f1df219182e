#include "platform/runtime/GuiThreadCall.h"

#include "platform/runtime/Application.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace {

// The calls handed to the GUI thread, first in first out. Qt's queued call only wakes the GUI
// thread to take the next one, and captures nothing: the hand-over itself is guarded by a
// std::mutex, which ThreadSanitizer sees (Qt orders its own events with futexes it cannot see,
// and Debian's Qt is not built for it).
struct HandedOverCalls {
    std::mutex mutex;
    std::deque<std::function<void()>> calls;
    // The application whose end drops what still waits, as Qt drops its own pending events.
    QCoreApplication* watched = nullptr;
};

HandedOverCalls& Waiting()
{
    static HandedOverCalls waiting;
    return waiting;
}

void RunNextHandedOver()
{
    std::function<void()> next;
    {
        const std::lock_guard lock(Waiting().mutex);
        if (Waiting().calls.empty())
            return;
        next = std::move(Waiting().calls.front());
        Waiting().calls.pop_front();
    }
    next();
}

void DropWaiting()
{
    std::deque<std::function<void()>> dropped;
    const std::lock_guard lock(Waiting().mutex);
    dropped.swap(Waiting().calls);
    Waiting().watched = nullptr;
}

void HandOver(QCoreApplication* application, std::function<void()> call)
{
    bool watch = false;
    {
        const std::lock_guard lock(Waiting().mutex);
        Waiting().calls.push_back(std::move(call));
        watch = Waiting().watched != application;
        Waiting().watched = application;
    }
    if (watch)
        QObject::connect(application, &QObject::destroyed, [] { DropWaiting(); });
    QMetaObject::invokeMethod(application, [] { RunNextHandedOver(); }, Qt::QueuedConnection);
}

struct Handover {
    enum State { Waiting, Running, Done, Abandoned };
    std::mutex mutex;
    std::condition_variable changed;
    State state = Waiting;
    std::exception_ptr thrown;  // what the call threw, for the waiting thread to throw again
};

}  // namespace

bool CallOnGuiThread(const std::function<void()>& call, std::chrono::milliseconds timeout, const std::atomic<bool>* giveUp)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return false;
    auto handover = std::make_shared<Handover>();
    const std::function<void()>* target = &call;
    HandOver(
        application,
        [handover, target] {
            {
                const std::lock_guard lock(handover->mutex);
                if (handover->state == Handover::Abandoned)
                    return;
                handover->state = Handover::Running;
            }
            // Whatever the call throws goes back to the caller, never through Qt's loop.
            std::exception_ptr thrown;
            try {
                (*target)();
            } catch (...) {
                thrown = std::current_exception();
            }
            // Handed over whole: the waiting thread holds the last reference and frees the
            // exception where it reads it.
            const std::lock_guard lock(handover->mutex);
            handover->thrown = std::move(thrown);
            handover->state = Handover::Done;
            handover->changed.notify_all();
        });
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(handover->mutex);
    while (handover->state != Handover::Done) {
        const bool late = std::chrono::steady_clock::now() >= until || (giveUp && giveUp->load());
        if (late && handover->state == Handover::Waiting) {
            handover->state = Handover::Abandoned;
            return false;
        }
        // In slices, to notice `giveUp`.
        handover->changed.wait_for(lock, std::chrono::milliseconds(20));
    }
    if (std::exception_ptr thrown = std::move(handover->thrown))
        std::rethrow_exception(thrown);
    return true;
}

void PostToGuiThread(std::function<void()> call)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    HandOver(application, [call = std::move(call)] {
        // As an event's handler: an exception is reported, never thrown through Qt's loop.
        if (Application)
            Application->Dispatch(call);
        else
            call();
    });
}
