/*
 * Filters input on its way to the form windows and passes, keeps or drops it according to three
 * counters that the scope objects raise and lower, so scopes may nest. One filter object on the
 * application holds all the state; it tests the lock first, then blocking, then holding. The end
 * of a Holding scope hands nothing on by itself: kept events wait until ReleaseHeld posts them.
 */
#include "platform/forms/InputGate.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <utility>
#include <vector>

namespace {

// A press of a button or a key: what a visitor does on purpose.
bool IsPress(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
}

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

// Installed on the application, it sees every event before its window does.
class Gate : public QObject {
public:
    static Gate& Instance()
    {
        // Made at first use, and the filter is installed only then, so the application object must
        // already exist.
        static Gate* gate = [] {
            auto* g = new Gate;
            if (QCoreApplication* application = QCoreApplication::instance())
                application->installEventFilter(g);
            return g;
        }();
        return *gate;
    }

    std::vector<QPointer<QWidget>> forms;
    int holding = 0;
    int blocking = 0;
    int locked = 0;
    std::function<void()> firstLockedPress;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only a QWindow passes the type test, which makes the cast below valid and stops input
        // before Qt hands it to the widgets inside.
        if ((holding == 0 && blocking == 0 && locked == 0) || !watched->isWindowType() || !IsUserInput(event->type()))
            return false;
        if (!IsFormWindow(static_cast<QWindow*>(watched)))
            return false;
        if (locked > 0) {
            // The callback is emptied before it runs, so a further press arriving during the call
            // cannot start it again.
            if (IsPress(event->type()) && firstLockedPress)
                std::exchange(firstLockedPress, nullptr)();
            return true;
        }
        // Qt keeps ownership of the event it delivers, so a clone is stored. With blocking also in
        // force nothing is stored and the input is lost.
        if (blocking == 0)
            held.emplace_back(watched, std::unique_ptr<QEvent>(event->clone()));
        return true;
    }

private:
    bool IsFormWindow(const QWindow* window) const
    {
        for (const QPointer<QWidget>& form : forms)
            if (form && form->windowHandle() == window)
                return true;
        return false;
    }
};

}  // namespace

namespace InputGate {

void AddForm(QWidget* window) { Gate::Instance().forms.emplace_back(window); }

void RemoveForm(QWidget* window)
{
    auto& forms = Gate::Instance().forms;
    std::erase_if(forms, [window](const QPointer<QWidget>& form) { return form.isNull() || form == window; });
}

Holding::Holding() { ++Gate::Instance().holding; }
Holding::~Holding() { --Gate::Instance().holding; }

Blocking::Blocking() { ++Gate::Instance().blocking; }
Blocking::~Blocking() { --Gate::Instance().blocking; }

Locked::Locked(std::function<void()> firstDropped)
{
    ++Gate::Instance().locked;
    Gate::Instance().firstLockedPress = std::move(firstDropped);
}

Locked::~Locked()
{
    if (--Gate::Instance().locked == 0)
        Gate::Instance().firstLockedPress = nullptr;
}

void ReleaseHeld()
{
    // postEvent takes ownership, hence the release; clones whose window has gone are freed with
    // the local list. Posted events meet the filter again, so one delivered while a Holding lives
    // is held once more.
    auto held = std::move(Gate::Instance().held);
    Gate::Instance().held.clear();
    for (auto& [receiver, event] : held)
        if (receiver)
            QCoreApplication::postEvent(receiver, event.release());
}

}  // namespace InputGate
