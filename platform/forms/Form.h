#pragma once
#include "platform/canvas/Canvas.h"
#include "platform/canvas/Rect.h"
#include "platform/base/Colors.h"
#include "platform/forms/Controls.h"

#include <initializer_list>
#include <memory>
#include <vector>

class FormWidget;

enum TMouseButton { mbLeft = 0, mbRight = 1, mbMiddle = 2 };
enum TShiftStateFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssMiddle = 32 };
using TShiftState = unsigned;
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;

enum TWindowState { wsNormal, wsMaximized, wsFullScreen };  // full screen: no frame

// A top-level window whose client area is a canvas over a backing image of the client size
// (white where new). The image is shown by the window's paint event, so an expose never loses
// what was drawn; drawing on the canvas never covers the child controls.
class TForm : public TWinControl {
public:
    TForm();
    ~TForm() override;

    // Every form that exists now, in the order they were made.
    static const std::vector<TForm*>& AllForms();

    TCanvas* Canvas() const { return canvas_.get(); }
    // The client area in logical pixels (the window's size in the form's zoom).
    int ClientWidth() const;
    int ClientHeight() const;
    void SetClientSize(int width, int height);

    // The form's zoom: the window, its controls and its canvas grow by it, the shows keeping
    // their logical coordinates from the top-left corner. The canvas's own zoom is this times
    // the screen's device pixels per window unit (TCanvas). The images the form owns follow.
    // A window of its own size keeps its logical client size; a maximised or full-screen one
    // keeps the screen's, and its logical client size changes (OnResize tells).
    void SetZoom(double zoom);

    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }
    void SetWindowState(TWindowState state) { windowState_ = state; }
    TWindowState WindowState() const { return windowState_; }

    // Clears the client area to the form colour and repaints the window before returning.
    void Refresh();
    // Puts what has been drawn on the screen now, as the program runs (the live window, a
    // recording, ...).
    void Present();
    // The window itself: paints the client area at once when the window is shown, or at the
    // next turn of the event loop. Only what drawing changed since the last of these calls is
    // painted (the whole client area when nothing did): a banner frame reaches the screen as
    // its cell, not as the whole window.
    void PaintNow();
    void PaintLater();
    // Shows the window in its window state.
    void Show();
    void Close();

    // Runs once, after construction, when the form has all its controls.
    void DoCreate();
    // Whether the first activation has happened.
    bool Activated() const { return activated_; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnActivate;  // once in a run: at the first activation, or the first showing
    TNotifyEvent OnResize;
    TMouseEvent OnMouseDown;

protected:
    // Keyboard focus moves through these controls in this order.
    void SetTabOrder(std::initializer_list<TControl*> controls);
    // Makes a component that the form owns.
    template <class T, class... Args>
    T* Own(Args&&... args)
    {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        components_.push_back(std::move(component));
        return raw;
    }

private:
    friend class FormWidget;
    void ClientResized();
    void CanvasZoomChanged(double zoom);
    void Activate();
    void MousePressed(TMouseButton button, TShiftState shift, int x, int y);
    void Closed();

    FormWidget* window_;
    std::unique_ptr<TCanvas> canvas_;
    std::vector<std::unique_ptr<TObject>> components_;
    TColor color_ = clWhite;
    TWindowState windowState_ = wsNormal;
    bool activated_ = false;
    TControl* firstInTabOrder_ = nullptr;
    // The logical pixels drawing changed since PaintNow or PaintLater was last called.
    TRect toPaint_{0, 0, 0, 0};
};
