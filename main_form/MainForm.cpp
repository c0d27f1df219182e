/*
 * Builds the booth window in code and connects its events. The constructor creates the controls,
 * gives them texts, fonts and positions, and binds the event handlers last, once the controls they
 * use exist. The display font is kept in FontDialog1; each activation copies it to the window's
 * canvas and to Image1's. Activation and resizing both dock the panel, so the position it gets at
 * construction holds only until the first of them.
 */
#include "main_form/MainForm.h"

TForm1* Form1 = nullptr;

namespace {

// Texts of the window and its controls, Big5 bytes.
// "2003 校際科技展 青嵐電機系、電腦與通訊系（Ivo Marsh）"
const char kCaption[] =
    "2003 \xae\xd5\xbb\xda\xac\xec\xa7\xde\xae\x69 \xab\x43\xb4\x50\xb9\x71\xbe\xf7\xa8\x74\xa1\x42"
    "\xb9\x71\xb8\xa3\xbb\x50\xb3\x71\xb0\x54\xa8\x74\xa1\x5dIvo Marsh\xa1\x5e";
const char kPanel[] = "\xa5\x5c\xaf\xe0\xb4\xfa\xb8\xd5";       // 功能測試
const char kTest[] = "\xb4\xfa\xb8\xd5";                         // 測試
const char kSpin[] = "\xb1\xdb\xc2\xe0\xa6\x72";                 // 旋轉字
const char kChooseFont[] = "\xbf\xef\xa6\x72\xa7\xce";           // 選字形
const char kPresident[] = "\xc1\x60\xb2\xce\xa6\x6e";            // 總統好
const char kDepartments[] = "\xb9\x71\xbe\xf7\xb9\x71\xb3\x71";  // 電機電通
const char kMingFace[] = "\xb2\xd3\xa9\xfa\xc5\xe9";             // 細明體
const char kDisplayFace[] = "\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9";  // 全真顏體
// The order is that of the box's list, and the first entry is the one FormCreate selects.
const char* const kGuests[] = {
    "\xa8\xd3\xbb\xab\xad\xcc",  // 來賓們
    "\xb0\xc6\xc1\x60\xb2\xce",  // 副總統
    "\xa4\x52\xb3\xa1\xaa\xf8",  // 卜部長
    "\xc2\xf6\xa5\xab\xaa\xf8",  // 闕市長
    "\xae\xcb\xbf\xa4\xaa\xf8",  // 晏縣長
    "\xa4\x52\xae\xd5\xaa\xf8",  // 卜校長
};

// By the GDI convention a negative height, which all the calls here pass, asks for the height of
// the characters rather than of the whole cell.
void SetFont(TFont& font, std::uint8_t charset, TColor color, int height, const char* name, TFontStyles style)
{
    font.SetCharset(charset);
    font.SetColor(color);
    font.SetHeight(height);
    font.SetName(name);
    font.SetStyle(style);
}

}  // namespace

TForm1::TForm1()
{
    // The window, as its form description gives it; the controls in their order of creation.
    SetBounds(32, 121, 696, 481);
    SetCaption(kCaption);
    SetColor(clWhite);
    SetFont(Font, DEFAULT_CHARSET, clWindowText, -11, "MS Sans Serif", 0);
    SetWindowState(wsMaximized);

    FontDialog1 = Own<TFontDialog>();
    // The font in force until the user picks another; BitBtn1Click lets the dialog change this
    // same object.
    SetFont(FontDialog1->Font, CHINESEBIG5_CHARSET, clRed, -21, kDisplayFace, 0);

    Image1 = Own<TImage>(320, 16, 300, 300);
    // Not for display: OffscreenCanvas hands out its canvas as a work surface.
    Image1->SetVisible(false);

    gpBoxFunction = Own<TGroupBox>(this);
    gpBoxFunction->SetBounds(552, 152, 129, 297);
    gpBoxFunction->SetCaption(kPanel);
    SetFont(gpBoxFunction->Font, DEFAULT_CHARSET, clBlue, -16, "MS Sans Serif", 0);

    auto makeButton = [](auto* button, int left, int top, int width, int height, const char* caption) {
        button->SetBounds(left, top, width, height);
        button->SetCaption(caption);
        SetFont(button->Font, ANSI_CHARSET, clWindowText, -16, kMingFace, 0);
        return button;
    };
    // Creation order differs from screen order: by top edge they run Button1 (22), Button2 (62),
    // BitBtn2 (103), Button3 (144), BitBtn1 (186).
    Button3 = makeButton(Own<TButton>(gpBoxFunction), 7, 144, 82, 33, kDepartments);
    Button1 = makeButton(Own<TButton>(gpBoxFunction), 8, 22, 81, 36, kTest);
    Button2 = makeButton(Own<TButton>(gpBoxFunction), 8, 62, 81, 36, kSpin);
    BitBtn1 = makeButton(Own<TBitBtn>(gpBoxFunction), 8, 186, 81, 35, kChooseFont);
    BitBtn2 = makeButton(Own<TBitBtn>(gpBoxFunction), 8, 103, 81, 36, kPresident);

    chkRepeat = Own<TCheckBox>(gpBoxFunction);
    chkRepeat->SetBounds(8, 272, 105, 17);
    chkRepeat->SetCaption("Repeat");
    SetFont(chkRepeat->Font, ANSI_CHARSET, clRed, -16, "Arial", fsBold);
    chkRepeat->SetChecked(true);

    // "New" and the guest box take the panel's font.
    bbtnNew = Own<TBitBtn>(gpBoxFunction);
    bbtnNew->SetBounds(77, 232, 48, 25);
    bbtnNew->SetCaption("New");
    bbtnNew->Font.Assign(gpBoxFunction->Font);

    cBoxGuest = Own<TComboBox>(gpBoxFunction);
    // Ends at 5 + 72 = 77, the left edge of bbtnNew, so a change of width must move both.
    cBoxGuest->SetBounds(5, 232, 72, 28);
    cBoxGuest->Font.Assign(gpBoxFunction->Font);
    for (const char* guest : kGuests)
        cBoxGuest->AddItem(guest);
    cBoxGuest->SetText("cBoxGuest");

    SetTabOrder({Button3, Button1, Button2, BitBtn1, BitBtn2, chkRepeat, bbtnNew, cBoxGuest});

    // The handlers hold a raw `this`, so the form must stay at one address and outlive its events.
    OnActivate = [this](TObject* sender) { FormActivate(sender); };
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnMouseDown = [this](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
        FormMouseDown(sender, button, shift, x, y);
    };
    OnResize = [this](TObject* sender) { FormResize(sender); };
    Button3->OnClick = [this](TObject* sender) { Button3Click(sender); };
    Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };
    Button2->OnClick = [this](TObject* sender) { Button2Click(sender); };
    BitBtn1->OnClick = [this](TObject* sender) { BitBtn1Click(sender); };
    BitBtn2->OnClick = [this](TObject* sender) { BitBtn2Click(sender); };
    bbtnNew->OnClick = [this](TObject* sender) { bbtnNewClick(sender); };
}

// Docks the panel 2 pixels from the right and bottom edges of the client area, unclamped.
static void DockPanel(TForm1* form)
{
    // A client area of 1000 by 700 puts the 129 by 297 panel at (869, 401); one only 100 wide
    // gives a left of -31.
    form->gpBoxFunction->SetLeft(form->ClientWidth() - form->gpBoxFunction->Width() - 2);
    form->gpBoxFunction->SetTop(form->ClientHeight() - form->gpBoxFunction->Height() - 2);
}

void TForm1::FormCreate(TObject*) { cBoxGuest->SetItemIndex(0); }

void TForm1::FormActivate(TObject*)
{
    // A font picked in BitBtn1Click stays in the dialog, so returning to the window keeps it,
    // while any other change to these two canvas fonts is overwritten.
    Canvas()->Font.Assign(FontDialog1->Font);
    Image1->Canvas()->Font.Assign(FontDialog1->Font);
    DockPanel(this);
}

void TForm1::FormResize(TObject*) { DockPanel(this); }

void TForm1::FormMouseDown(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (Button == mbRight)
        gpBoxFunction->SetVisible(true);
}
