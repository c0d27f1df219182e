#include "platform/forms/Form.h"

#include "platform/base/QtColor.h"
#include "platform/canvas/DrawRecorder.h"
#include "platform/forms/FormHost.h"
#include "platform/forms/InputGate.h"

#include <QCloseEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int kMaximiseGraceMs = 500;

std::vector<TForm*>& Forms()
{
    static std::vector<TForm*> forms;
    return forms;
}

}  // namespace

class FormWidget : public QWidget {
public:
    explicit FormWidget(TForm* form) : form_(form)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        backing_ = QImage(1, 1, QImage::Format_RGB32);
        backing_.fill(Qt::white);
        InputGate::AddForm(this);
    }
    ~FormWidget() override { InputGate::RemoveForm(this); }

    QImage* Backing() { return &backing_; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.drawImage(event->rect(), backing_, event->rect());
    }

    void resizeEvent(QResizeEvent*) override
    {
        if (form_->Canvas())
            form_->Canvas()->ReleasePainter();
        // Keep what was drawn where the old and new client areas overlap.
        QImage resized(qMax(1, width()), qMax(1, height()), QImage::Format_RGB32);
        resized.fill(QtColor(form_->Color()));
        QPainter painter(&resized);
        painter.drawImage(0, 0, backing_);
        painter.end();
        backing_ = std::move(resized);
        if (form_->Canvas())
            form_->Canvas()->SetSurface(&backing_);
        form_->ClientResized();
    }

    void showEvent(QShowEvent*) override
    {
        // Without a window manager the window may never be activated; its first showing
        // then stands for the first activation.
        if (!form_->Activated())
            QTimer::singleShot(0, this, [this] { form_->Activate(); });
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate)
            form_->Activate();
        return QWidget::event(event);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        TMouseButton button = event->button() == Qt::RightButton    ? mbRight
                              : event->button() == Qt::MiddleButton ? mbMiddle
                                                                    : mbLeft;
        TShiftState shift = 0;
        Qt::KeyboardModifiers mods = event->modifiers();
        if (mods & Qt::ShiftModifier)
            shift |= ssShift;
        if (mods & Qt::AltModifier)
            shift |= ssAlt;
        if (mods & Qt::ControlModifier)
            shift |= ssCtrl;
        QPoint p = event->position().toPoint();
        form_->MousePressed(button, shift, p.x(), p.y());
    }

    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        form_->Closed();
    }

private:
    TForm* form_;
    QImage backing_;
};

TForm::TForm() : TWinControl(new FormWidget(this))
{
    Forms().push_back(this);
    window_ = static_cast<FormWidget*>(Widget());
    canvas_ = std::make_unique<TCanvas>(window_->Backing());
    canvas_->OnChange = [this](const TRect* frame) {
        if (frame)
            TheFormHost().FrameCopied(*this);
        else
            window_->update();
    };
}

TForm::~TForm()
{
    std::erase(Forms(), this);
    canvas_.reset();
    components_.clear();
    delete window_;
}

const std::vector<TForm*>& TForm::AllForms() { return Forms(); }

int TForm::ClientWidth() const { return window_->width(); }
int TForm::ClientHeight() const { return window_->height(); }
void TForm::SetClientSize(int width, int height) { window_->resize(width, height); }

void TForm::Refresh()
{
    if (DrawRecorder* recorder = ListeningRecorder())
        recorder->ops.emplace_back(DrawOp::Refresh, canvas_.get());
    canvas_->Clear(color_);
    Present();
}

void TForm::Present() { TheFormHost().Repaint(*this); }

void TForm::PaintNow()
{
    if (window_->isVisible())
        window_->repaint();
}

void TForm::PaintLater() { window_->update(); }

void TForm::Show()
{
    if (windowState_ == wsMaximized) {
        window_->showMaximized();
        // Without a window manager nothing maximises the window; it is then given the
        // screen's available area once it has had time to be maximised the usual way.
        QTimer::singleShot(kMaximiseGraceMs, window_, [this] {
            QScreen* screen = window_->screen();
            if (screen && window_->isMaximized() && window_->frameGeometry().width() < screen->availableGeometry().width())
                window_->setGeometry(screen->availableGeometry());
        });
    } else if (windowState_ == wsFullScreen) {
        window_->showFullScreen();
    } else
        window_->show();
}

void TForm::Close() { window_->close(); }

void TForm::DoCreate()
{
    if (OnCreate)
        TheFormHost().RunHandler([this] { OnCreate(this); });
}

void TForm::SetTabOrder(std::initializer_list<TControl*> controls)
{
    const TControl* previous = nullptr;
    firstInTabOrder_ = controls.size() ? *controls.begin() : nullptr;
    for (TControl* control : controls) {
        control->Widget()->setFocusPolicy(Qt::StrongFocus);
        if (previous)
            QWidget::setTabOrder(previous->Widget(), control->Widget());
        previous = control;
    }
}

void TForm::ClientResized()
{
    if (OnResize)
        TheFormHost().RunHandler([this] { OnResize(this); });
}

void TForm::Activate()
{
    if (activated_)
        return;
    activated_ = true;
    if (OnActivate)
        TheFormHost().RunHandler([this] { OnActivate(this); });
    if (firstInTabOrder_)
        firstInTabOrder_->SetFocus();
}

void TForm::MousePressed(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        TheFormHost().RunHandler([&] { OnMouseDown(this, button, shift, x, y); });
}

void TForm::Closed() { TheFormHost().Closed(*this); }
