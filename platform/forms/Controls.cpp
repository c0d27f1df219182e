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

TControl::TControl(QWidget* widget) : widget_(widget)
{
    Font.OnChange = [this] { ApplyFont(); };
}

void TControl::ApplyFont()
{
    widget_->setFont(Font.Handle()->Font());
    QPalette palette = widget_->palette();
    const QColor color = QtColor(Font.Color());
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget_->setPalette(palette);
}

int TControl::Left() const { return widget_->x(); }
void TControl::SetLeft(int left) { widget_->move(left, widget_->y()); }
int TControl::Top() const { return widget_->y(); }
void TControl::SetTop(int top) { widget_->move(widget_->x(), top); }
int TControl::Width() const { return widget_->width(); }
int TControl::Height() const { return widget_->height(); }

void TControl::SetBounds(int left, int top, int width, int height)
{
    widget_->setGeometry(left, top, width, height);
}

bool TControl::Visible() const { return !widget_->isHidden(); }
void TControl::SetVisible(bool visible) { widget_->setVisible(visible); }

std::string TControl::Caption() const
{
    if (auto* box = qobject_cast<QGroupBox*>(widget_))
        return QStringToBig5(box->title());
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
    QObject::connect(static_cast<QPushButton*>(Widget()), &QPushButton::clicked, Widget(), [this] {
        // A panel button's click runs a show, named by the button's caption.
        if (OnClick)
            TheFormHost().RunHandler([this] { OnClick(this); }, Caption());
    });
}

void TButton::Click() { static_cast<QPushButton*>(Widget())->click(); }

TCheckBox::TCheckBox(TWinControl* parent) : TControl(new QCheckBox(parent->Widget())) {}

bool TCheckBox::Checked() const { return static_cast<QCheckBox*>(Widget())->isChecked(); }
void TCheckBox::SetChecked(bool checked) { static_cast<QCheckBox*>(Widget())->setChecked(checked); }

namespace {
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
    Combo(Widget())->setEditText(Combo(Widget())->itemText(index));
}

std::string TComboBox::Text() const { return QStringToBig5(Combo(Widget())->currentText()); }
void TComboBox::SetText(const std::string& text) { Combo(Widget())->setEditText(Big5ToQString(text.c_str())); }
