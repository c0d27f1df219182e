#pragma once
#include "platform/fonts/Font.h"
#include "platform/base/Object.h"

#include <functional>
#include <string>

class QWidget;

// A control on a form: a Qt widget seen through the few properties the program uses.
// Captions and texts are Big5 bytes. The widget belongs to its parent widget. Positions and
// sizes are logical pixels; at a zoom (its form's) the widget and its font grow by it.
class TControl : public TObject {
public:
    int Left() const { return left_; }
    void SetLeft(int left);
    int Top() const { return top_; }
    void SetTop(int top);
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetBounds(int left, int top, int width, int height);
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    bool Visible() const;
    void SetVisible(bool visible);
    std::string Caption() const;
    void SetCaption(const std::string& caption);
    void SetFocus();

    // The control's font; every change is applied to the widget at once.
    TFont Font;

    QWidget* Widget() const { return widget_; }

protected:
    explicit TControl(QWidget* widget);
    double zoom_ = 1.0;

private:
    void ApplyFont();
    void Place();
    QWidget* widget_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

// A control that may hold other controls.
class TWinControl : public TControl {
protected:
    using TControl::TControl;
};

class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TWinControl* parent);
};

class TButton : public TControl {
public:
    explicit TButton(TWinControl* parent);
    TNotifyEvent OnClick;
    // Clicks the button as the user would.
    void Click();
};

// A button that may carry a picture; here it carries none.
class TBitBtn : public TButton {
public:
    using TButton::TButton;
};

class TCheckBox : public TControl {
public:
    explicit TCheckBox(TWinControl* parent);
    bool Checked() const;
    void SetChecked(bool checked);
};

// An editable combo box: a drop-down list of items and a text field the user may type in.
class TComboBox : public TControl {
public:
    explicit TComboBox(TWinControl* parent);
    void AddItem(const std::string& item);
    int ItemCount() const;
    std::string Item(int index) const;
    int ItemIndex() const;
    void SetItemIndex(int index);  // the text becomes the item's text
    // The text of the edit field, encoded to Big5 ("?" for what Big5 cannot hold).
    std::string Text() const;
    void SetText(const std::string& text);
};
