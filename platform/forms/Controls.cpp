/*
 * Wraps Qt widgets as controls whose bounds and font are kept unscaled. Place and ApplyFont derive
 * the widget's geometry, font and palette from those values each time, so repeated zoom changes do
 * not pile up rounding errors. Derived constructors create the Qt widget under the parent's widget
 * and later reach it by static casts, while texts are converted between Big5 and Unicode on each
 * call.
 */
#include "platform/forms/Controls.h"

#include "platform/base/Big5.h"
#include "platform/base/QtColor.h"
#include "platform/fonts/FontHandle.h"
#include "platform/forms/FormHost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

TControl::TControl(QWidget* widget) : widget_(widget)
{
    left_ = widget->x();
    top_ = widget->y();
    width_ = widget->width();
    height_ = widget->height();
    // Font is a member, so the captured pointer does not outlive the control. ApplyFont first runs
    // on a font change or SetZoom, not here.
    Font.OnChange = [this] { ApplyFont(); };
}

void TControl::ApplyFont()
{
    QFont font = Font.Handle()->Font();
    // Scaled from the handle's own font, not the widget's: 11 pixels at zoom 1.5 give 16.5,
    // rounded to 17. The floor of 1 is there because Qt refuses a pixel size of 0.
    if (zoom_ != 1.0)
        font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * zoom_))));
    widget_->setFont(font);
    QPalette palette = widget_->palette();
    const QColor color = QtColor(Font.Color());
    // Which of these three roles colours the text depends on the kind of widget, so all are set.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget_->setPalette(palette);
}

void TControl::Place()
{
    if (zoom_ == 1.0) {
        widget_->setGeometry(left_, top_, width_, height_);
        return;
    }
    auto scaled = [this](int v) { return int(std::lround(v * zoom_)); };
    widget_->setGeometry(scaled(left_), scaled(top_), scaled(width_), scaled(height_));
}

void TControl::SetLeft(int left)
{
    left_ = left;
    Place();
}

void TControl::SetTop(int top)
{
    top_ = top;
    Place();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    Place();
}

void TControl::SetZoom(double zoom)
{
    zoom_ = zoom;
    Place();
    ApplyFont();
}

// Asks about the widget's own hidden state, not its ancestors': a control made visible on a hidden
// parent still counts as visible.
bool TControl::Visible() const { return !widget_->isHidden(); }
void TControl::SetVisible(bool visible) { widget_->setVisible(visible); }

std::string TControl::Caption() const
{
    if (auto* box = qobject_cast<QGroupBox*>(widget_))
        return QStringToBig5(box->title());
    // Push buttons and check boxes both derive from QAbstractButton, so one branch serves both.
    if (auto* button = qobject_cast<QAbstractButton*>(widget_))
        return QStringToBig5(button->text());
    return QStringToBig5(widget_->windowTitle());
}

void TControl::SetCaption(const std::string& caption)
{
    QString text = Big5ToQString(caption.c_str());
    if (auto* box = qobject_cast<QGroupBox*>(widget_))
        box->setTitle(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget_))
        button->setText(text);
    else
        widget_->setWindowTitle(text);
}

void TControl::SetFocus() { widget_->setFocus(Qt::OtherFocusReason); }

TGroupBox::TGroupBox(TWinControl* parent) : TWinControl(new QGroupBox(parent->Widget())) {}

TButton::TButton(TWinControl* parent) : TControl(new QPushButton(parent->Widget()))
{
    // Passing the widget as context ends the connection when the widget is deleted.
    QObject::connect(static_cast<QPushButton*>(Widget()), &QPushButton::clicked, Widget(), [this] {
        // A panel button's click runs a show, named by the button's caption.
        if (OnClick)
            TheFormHost().RunHandler([this] { OnClick(this); }, Caption());
    });
}

// Goes through the clicked signal, so OnClick runs by way of the form host just as for a mouse
// click; a disabled button does nothing.
void TButton::Click() { static_cast<QPushButton*>(Widget())->click(); }

TCheckBox::TCheckBox(TWinControl* parent) : TControl(new QCheckBox(parent->Widget())) {}

bool TCheckBox::Checked() const { return static_cast<QCheckBox*>(Widget())->isChecked(); }
void TCheckBox::SetChecked(bool checked) { static_cast<QCheckBox*>(Widget())->setChecked(checked); }

namespace {
// The cast holds because TComboBox's constructor makes the widget a QComboBox.
QComboBox* Combo(QWidget* widget) { return static_cast<QComboBox*>(widget); }
}  // namespace

TComboBox::TComboBox(TWinControl* parent) : TControl(new QComboBox(parent->Widget()))
{
    Combo(Widget())->setEditable(true);
    // Typed text stays in the edit field; it is not added to the list.
    Combo(Widget())->setInsertPolicy(QComboBox::NoInsert);
}

void TComboBox::AddItem(const std::string& item) { Combo(Widget())->addItem(Big5ToQString(item.c_str())); }
int TComboBox::ItemCount() const { return Combo(Widget())->count(); }
std::string TComboBox::Item(int index) const { return QStringToBig5(Combo(Widget())->itemText(index)); }
int TComboBox::ItemIndex() const { return Combo(Widget())->currentIndex(); }

void TComboBox::SetItemIndex(int index)
{
    Combo(Widget())->setCurrentIndex(index);
    // Choosing the index that is already current leaves typed text in place, so the field is
    // written explicitly. Index -1 selects nothing and empties the field.
    Combo(Widget())->setEditText(Combo(Widget())->itemText(index));
}

std::string TComboBox::Text() const { return QStringToBig5(Combo(Widget())->currentText()); }
// Changes the edit field alone; ItemIndex stays as it was, even if the text differs from that
// item.
void TComboBox::SetText(const std::string& text) { Combo(Widget())->setEditText(Big5ToQString(text.c_str())); }
