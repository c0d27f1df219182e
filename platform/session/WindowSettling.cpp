/*
 * Finds out when a window has stopped changing, so that a show can start on it. An event filter on
 * the widget and its QWindow notes the time of the last change, Look gathers the window's state,
 * and WeighSettling judges it against the two time limits. Settled answers at once if it can;
 * otherwise it keeps the caller's function and starts a timer that calls Weigh until the verdict
 * is no longer Wait. Weigh then ends the wait and runs the functions kept.
 */
#include "platform/session/WindowSettling.h"

#include "platform/base/Log.h"
#include "platform/forms/Form.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;

SettleVerdict WeighSettling(const WindowLook& look, Clock::time_point now, Clock::time_point askedAt,
                            std::chrono::milliseconds quiet, std::chrono::milliseconds longest)
{
    // Tested before the limit, so a window that settles just as the time runs out still gets
    // Start. With 200 ms quiet and 2000 ms longest, a last change at 1800 gives Start at 2000, one
    // at 1850 gives StartAnyway.
    if (look.shown && look.finalState && now - look.lastChange >= quiet)
        return SettleVerdict::Start;
    return now - askedAt >= longest ? SettleVerdict::StartAnyway : SettleVerdict::Wait;
}

namespace {

// How often a wait looks at the window again.
constexpr std::chrono::milliseconds kLookEvery{20};
// A window counts as covering an area when it falls short of it by no more than this many
// window units: a frame a window system does not report (no _NET_FRAME_EXTENTS) is a title
// bar, not a window of another size.
constexpr int kFrameSlack = 48;

bool Covers(const QSize& have, const QSize& want)
{
    // For a wanted height of 1080, 1040 is enough (1088 with the slack) and 1020 is not (1068). A
    // larger window covers too.
    return have.width() + kFrameSlack >= want.width() && have.height() + kFrameSlack >= want.height();
}

std::string SizeText(const QSize& size) { return std::to_string(size.width()) + " x " + std::to_string(size.height()); }

}  // namespace

struct WindowSettling::Impl : QObject {
    TForm* form = nullptr;
    QPointer<QWidget> widget;
    QPointer<QWindow> window;
    Timing timing;
    // Counted from construction, so even a window that never changes has to stand for `quiet`
    // first.
    Clock::time_point lastChange = Clock::now();
    bool waiting = false;
    // Left by a wait that ran out and used up by the next ask, which would otherwise start waiting
    // all over again.
    bool startAnyway = false;
    Clock::time_point askedAt;
    std::vector<std::function<void()>> pending;
    QTimer look;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        // Each of these starts the quiet time anew, whether it comes from the widget or from its
        // QWindow; Expose is sent to the QWindow only.
        case QEvent::Resize:
        case QEvent::WindowStateChange:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Expose:
            lastChange = Clock::now();
            break;
        default:
            break;
        }
        // The window system's window exists once the widget is about to be shown.
        if (watched == widget && event->type() == QEvent::Show && widget->windowHandle() != window) {
            if (window)
                window->removeEventFilter(this);
            window = widget->windowHandle();
            if (window)
                window->installEventFilter(this);
        }
        return false;
    }

    bool FinalState() const
    {
        QScreen* screen = widget->screen();
        if (!screen)
            return true;
        switch (form->WindowState()) {
        // Maximised is measured with the frame, as the title bar takes its part of the available
        // area; full screen is measured without one.
        case wsMaximized: return Covers(widget->frameGeometry().size(), screen->availableGeometry().size());
        case wsFullScreen: return Covers(widget->size(), screen->geometry().size());
        case wsNormal: return true;
        }
        return true;
    }

    WindowLook Look() const
    {
        WindowLook look;
        look.lastChange = lastChange;
        // With the widget gone both flags stay false, so a wait can end only by its limit.
        if (!widget)
            return look;
        const QWindow* handle = widget->windowHandle();
        look.shown = widget->isVisible() && handle && handle->isExposed();
        look.finalState = FinalState();
        return look;
    }

    void Weigh()
    {
        if (!waiting)
            return;
        const WindowLook now = Look();
        const SettleVerdict verdict = WeighSettling(now, Clock::now(), askedAt, timing.quiet, timing.longest);
        if (verdict == SettleVerdict::Wait)
            return;
        if (verdict == SettleVerdict::StartAnyway) {
            // Names the first condition that fails; when both hold, only the quiet time was
            // missing.
            std::string how = !now.shown ? "not shown" : !now.finalState ? "not yet in its final state" : "still changing size";
            if (widget)
                how += " (" + SizeText(widget->size()) + ")";
            LogWarning(LogTopic::Screen, "the window has not settled within " + std::to_string(timing.longest.count()) +
                                             " ms, " + how + ": the show starts anyway");
            startAnyway = true;
        } else if (widget) {
            const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - askedAt);
            LogInfo(LogTopic::Screen, "the window settled at " + SizeText(widget->size()) + " after " +
                                          std::to_string(waited.count()) + " ms: the show starts");
        }
        // The wait is closed and the list emptied before the calls, because a function called here
        // may ask Settled again: its new entry then goes into a fresh list, not into the one being
        // walked.
        waiting = false;
        look.stop();
        auto calls = std::exchange(pending, {});
        for (auto& call : calls)
            call();
    }
};

WindowSettling::WindowSettling(TForm& form, Timing timing) : impl_(std::make_unique<Impl>())
{
    impl_->form = &form;
    impl_->widget = form.Widget();
    impl_->timing = timing;
    impl_->widget->installEventFilter(impl_.get());
    if (QWindow* window = impl_->widget->windowHandle()) {
        impl_->window = window;
        window->installEventFilter(impl_.get());
    }
    impl_->look.setInterval(kLookEvery);
    QObject::connect(&impl_->look, &QTimer::timeout, impl_.get(), [impl = impl_.get()] { impl->Weigh(); });
}

WindowSettling::~WindowSettling()
{
    if (impl_->widget)
        impl_->widget->removeEventFilter(impl_.get());
    if (impl_->window)
        impl_->window->removeEventFilter(impl_.get());
}

bool WindowSettling::Settled(std::function<void()> then)
{
    Impl& impl = *impl_;
    if (!impl.waiting) {
        if (std::exchange(impl.startAnyway, false))
            return true;
        impl.askedAt = Clock::now();
        // No time has passed since the ask, so with a `longest` above zero the limit plays no part
        // here.
        if (WeighSettling(impl.Look(), impl.askedAt, impl.askedAt, impl.timing.quiet, impl.timing.longest) ==
            SettleVerdict::Start)
            return true;
        impl.waiting = true;
        impl.look.start();
    }
    // Further asks during a wait join it without moving `askedAt`. An empty `then` still starts or
    // joins the wait.
    if (then)
        impl.pending.push_back(std::move(then));
    return false;
}

WindowLook WindowSettling::Look() const { return impl_->Look(); }
