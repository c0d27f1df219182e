#pragma once
#include "platform/forms/Controls.h"
#include "platform/runtime/FontDialog.h"
#include "platform/forms/Form.h"
#include "platform/canvas/Image.h"

// The booth window: a maximised white window with the control panel "功能測試" docked in its
// bottom-right corner. Every panel button runs a show drawn straight onto the window.
class TForm1 : public TForm {
public:
    TFontDialog* FontDialog1;
    TImage* Image1;
    TGroupBox* gpBoxFunction;
    TButton* Button3;
    TButton* Button1;
    TButton* Button2;
    TBitBtn* BitBtn1;
    TBitBtn* BitBtn2;
    TCheckBox* chkRepeat;
    TBitBtn* bbtnNew;
    TComboBox* cBoxGuest;

    void Button1Click(TObject* Sender);
    void BitBtn1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void FormResize(TObject* Sender);
    void BitBtn2Click(TObject* Sender);
    void FormMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void bbtnNewClick(TObject* Sender);
    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);

    TForm1();

    // The logical area every show and the panel need on the window: the banner's cells, the
    // welcome line below them and the panel beside them.
    static constexpr int kShowsAreaWidth = 1031, kShowsAreaHeight = 647;
};

// The one booth window.
extern TForm1* Form1;

// Puts `form` in Form1's place for as long as it lives, then the form before it: a window
// made for a while (a recording) never leaves Form1 pointing at it once it is gone.
class Form1Scope {
public:
    explicit Form1Scope(TForm1* form) : previous_(Form1) { Form1 = form; }
    ~Form1Scope() { Form1 = previous_; }
    Form1Scope(const Form1Scope&) = delete;
    Form1Scope& operator=(const Form1Scope&) = delete;

private:
    TForm1* previous_;
};
