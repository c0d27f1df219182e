/*
 * Covers a form's window with a black child widget that is created once, hidden, and afterwards
 * only shown and hidden. Showing it fits it to the window and raises it above its siblings; an
 * event filter on the window keeps it fitted while it is up. A click hides it and runs the
 * callback, whereas Uncover hides it without the callback.
 */
#include "platform/forms/BlackCover.h"

#include "platform/forms/Form.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWidget>

namespace {

struct Sheet : QWidget {
    Sheet(QWidget* window, std::function<void()> uncovered) : QWidget(window), window_(window), uncovered_(std::move(uncovered))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::BlankCursor);
        window->installEventFilter(this);
        hide();
    }
    ~Sheet() override
    {
        if (window_)
            window_->removeEventFilter(this);
    }
    void Show()
    {
        setGeometry(window_->rect());
        raise();
        show();
        // Drawn now: the window's own painting may be held up by a show's work.
        repaint();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
    void mousePressEvent(QMouseEvent* event) override
    {
        event->accept();
        // Hidden before the callback runs, so Covering() is already false inside it.
        hide();
        if (uncovered_)
            uncovered_();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Resize && !isHidden())
            setGeometry(window_->rect());
        // False lets the window go on to handle its own event.
        return false;
    }

private:
    QPointer<QWidget> window_;
    std::function<void()> uncovered_;
};

}  // namespace

// The sheet is a child of the window, which deletes it should the window go first.
struct BlackCover::Impl {
    QPointer<Sheet> sheet;
};

BlackCover::BlackCover(TForm& form, std::function<void()> uncovered) : impl_(std::make_unique<Impl>())
{
    impl_->sheet = new Sheet(form.Widget(), std::move(uncovered));
}

// The pointer is null once the window has deleted the sheet, and deleting null does nothing.
BlackCover::~BlackCover() { delete impl_->sheet.data(); }

void BlackCover::Cover()
{
    if (impl_->sheet && impl_->sheet->isHidden())
        impl_->sheet->Show();
}

void BlackCover::Uncover()
{
    if (impl_->sheet)
        impl_->sheet->hide();
}

bool BlackCover::Covering() const { return impl_->sheet && !impl_->sheet->isHidden(); }
