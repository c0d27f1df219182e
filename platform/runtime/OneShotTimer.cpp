/*
 * Wraps a single-shot QTimer, kept out of the header by Impl, and runs the function given at
 * construction at its timeout.
 */
#include "platform/runtime/OneShotTimer.h"

#include <QTimer>

#include <algorithm>

struct OneShotTimer::Impl {
    QTimer timer;
};

OneShotTimer::OneShotTimer(std::function<void()> call) : impl_(std::make_unique<Impl>())
{
    impl_->timer.setSingleShot(true);
    // Precise: the opening hours change on the second.
    impl_->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&impl_->timer, &QTimer::timeout, [call = std::move(call)] { call(); });
}

OneShotTimer::~OneShotTimer() = default;

// The delay is clamped to 0 through 86,400,000 ms: a negative one fires as soon as the loop turns,
// one of 30 hours after 24.
void OneShotTimer::StartIn(std::chrono::milliseconds delay)
{
    // QTimer takes an int of milliseconds.
    impl_->timer.start(std::clamp<long long>(delay.count(), 0, 24LL * 3600 * 1000));
}

void OneShotTimer::Stop() { impl_->timer.stop(); }

bool OneShotTimer::Active() const { return impl_->timer.isActive(); }
