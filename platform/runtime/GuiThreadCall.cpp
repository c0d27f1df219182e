#include "platform/runtime/GuiThreadCall.h"

#include "platform/runtime/Application.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

namespace {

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
    QMetaObject::invokeMethod(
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
            const std::lock_guard lock(handover->mutex);
            handover->thrown = thrown;
            handover->state = Handover::Done;
            handover->changed.notify_all();
        },
        Qt::QueuedConnection);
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
    if (handover->thrown)
        std::rethrow_exception(handover->thrown);
    return true;
}

void PostToGuiThread(std::function<void()> call)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [call = std::move(call)] {
            // As an event's handler: an exception is reported, never thrown through Qt's loop.
            if (Application)
                Application->Dispatch(call);
            else
                call();
        },
        Qt::QueuedConnection);
}
