#include "platform/forms/Form.h"

#include "platform/base/QtColor.h"
#include "platform/canvas/DrawRecorder.h"
#include "platform/forms/FormHost.h"
#include "platform/forms/InputGate.h"

#include "platform/canvas/Image.h"

#include <QCloseEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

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

    // The canvas's logical size: the window's, in the form's own zoom.
    int LogicalWidth() const { return std::max(1, int(std::floor(width() / form_->Zoom() + 1e-9))); }
    int LogicalHeight() const { return std::max(1, int(std::floor(height() / form_->Zoom() + 1e-9))); }
    // The window's own units (logical pixels times the form's zoom) that cover a logical
    // rectangle, out to whole units.
    QRect WidgetArea(const TRect& logical) const
    {
        const double zoom = form_->Zoom();
        const int left = int(std::floor(logical.Left * zoom)), top = int(std::floor(logical.Top * zoom));
        return QRect(left, top, int(std::ceil(logical.Right * zoom)) - left, int(std::ceil(logical.Bottom * zoom)) - top);
    }
    // What a paint of the changed logical pixels covers: their area, or the whole window when
    // nothing changed.
    QRect AreaToPaint(const TRect& changed) const { return IsEmpty(changed) ? rect() : WidgetArea(changed); }
    // The canvas's zoom: the form's, times the screen's device pixels per window unit.
    double CanvasZoom() const { return form_->Zoom() * devicePixelRatioF(); }

    // Makes the backing image for the window's size and the canvas's zoom; what was drawn
    // stays where the old and new client areas overlap, at an unchanged zoom.
    void Rebuild()
    {
        TCanvas* canvas = form_->Canvas();
        if (canvas)
            canvas->ReleasePainter();
        const int w = LogicalWidth(), h = LogicalHeight();
        const double zoom = CanvasZoom();
        QImage resized(std::max(1, int(std::floor(w * zoom))), std::max(1, int(std::floor(h * zoom))), QImage::Format_RGB32);
        resized.fill(QtColor(form_->Color()));
        if (zoom == backingZoom_) {
            QPainter painter(&resized);
            painter.drawImage(0, 0, backing_);
        }
        backing_ = std::move(resized);
        if (canvas)
            canvas->SetSurface(&backing_, w, h, zoom);
        if (zoom != backingZoom_)
            form_->CanvasZoomChanged(zoom);
        backingZoom_ = zoom;
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (CanvasZoom() != backingZoom_)
            Rebuild();  // the window went to a screen of another pixel density
        QPainter painter(this);
        const QRect target = event->rect();
        const double dpr = devicePixelRatioF();
        if (dpr == 1.0) {
            painter.drawImage(target, backing_, target);
        } else {
            painter.drawImage(QRectF(target), backing_,
                              QRectF(target.x() * dpr, target.y() * dpr, target.width() * dpr, target.height() * dpr));
        }
        // Where the window reaches past the canvas's last logical pixel: the form's colour.
        const double coveredWidth = backing_.width() / dpr, coveredHeight = backing_.height() / dpr;
        if (target.right() + 1 > coveredWidth)
            painter.fillRect(QRectF(coveredWidth, target.top(), target.right() + 1 - coveredWidth, target.height()), QtColor(form_->Color()));
        if (target.bottom() + 1 > coveredHeight)
            painter.fillRect(QRectF(target.left(), coveredHeight, target.width(), target.bottom() + 1 - coveredHeight), QtColor(form_->Color()));
    }

    void resizeEvent(QResizeEvent*) override
    {
        Rebuild();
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
        // Positions in the form's logical pixels.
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
        const QPointF at = event->position() / form_->Zoom();
        form_->MousePressed(button, shift, int(std::floor(at.x())), int(std::floor(at.y())));
    }

    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        form_->Closed();
    }

private:
    TForm* form_;
    QImage backing_;
    double backingZoom_ = 1.0;
};

TForm::TForm() : TWinControl(new FormWidget(this))
{
    Forms().push_back(this);
    window_ = static_cast<FormWidget*>(Widget());
    canvas_ = std::make_unique<TCanvas>(window_->Backing());
    canvas_->OnChange = [this](const TRect* frame) {
        const TRect& changed = canvas_->LastChange();
        toPaint_ = Union(toPaint_, changed);
        if (frame)
            TheFormHost().FrameCopied(*this);
        else if (!IsEmpty(changed))
            window_->update(window_->WidgetArea(changed));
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

int TForm::ClientWidth() const { return window_->LogicalWidth(); }
int TForm::ClientHeight() const { return window_->LogicalHeight(); }

void TForm::SetClientSize(int width, int height)
{
    window_->resize(int(std::ceil(width * Zoom() - 1e-9)), int(std::ceil(height * Zoom() - 1e-9)));
}

void TForm::SetZoom(double zoom)
{
    if (zoom == Zoom())
        return;
    const int width = ClientWidth(), height = ClientHeight();
    // The window itself keeps its place and size on the screen.
    zoom_ = zoom;
    for (const auto& component : components_)
        if (auto* control = dynamic_cast<TControl*>(component.get()))
            control->SetZoom(zoom);
    // A window of its own size keeps its logical client size; a maximised or full-screen one
    // keeps the screen's, and its logical size changes instead.
    if (!window_->isMaximized() && !window_->isFullScreen())
        SetClientSize(width, height);
    window_->Rebuild();
    ClientResized();
}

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
    const TRect changed = std::exchange(toPaint_, TRect{0, 0, 0, 0});
    if (window_->isVisible())
        window_->repaint(window_->AreaToPaint(changed));
}

void TForm::PaintLater() { window_->update(window_->AreaToPaint(std::exchange(toPaint_, TRect{0, 0, 0, 0}))); }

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

void TForm::CanvasZoomChanged(double zoom)
{
    // Frames are copied between the images and the window's canvas pixel for pixel.
    for (const auto& component : components_)
        if (auto* image = dynamic_cast<TImage*>(component.get()))
            image->SetZoom(zoom);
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
