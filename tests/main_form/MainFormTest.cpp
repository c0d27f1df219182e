/*
 * Opens the real form through the shared fixture and checks what it does to its controls, canvases
 * and message boxes. Most tests call Open(), change one thing, let Qt deliver the pending events
 * where layout or activation depends on them, and then read the state back through the form's own
 * members and the Qt widgets beneath. Captions are compared as Big5 bytes, because the form holds
 * its texts in that encoding.
 */
#include "support/FormFixture.h"
#include "support/Raster.h"

#include "platform/base/Big5.h"

#include <QApplication>
#include <QWidget>

#include <cmath>

namespace {

using MainForm = FormFixture;

// The panel is 129 x 297, so its place is the client size less the panel and a gap of 2: 1000 -
// 129 - 2 = 869 and 700 - 297 - 2 = 401. In a 100 x 100 window the same sum gives -31 and -199,
// and these must stand rather than be pulled back to 0.
TEST_F(MainForm, PanelDocksTwoPixelsFromTheBottomRightUnclamped)
{
    struct Case {
        const char* name;
        int width, height, left, top;
    };
    const Case cases[] = {
        {"1000 x 700", 1000, 700, 869, 401},
        {"100 x 100: negative, unclamped", 100, 100, -31, -199},
        {"1024 x 768", 1024, 768, 893, 469},
    };
    TForm1* f = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f->SetClientSize(c.width, c.height);
        // Pending events are delivered before the panel's place is read, so that a layout done in
        // answer to the resize has happened.
        QCoreApplication::processEvents();
        EXPECT_EQ(f->gpBoxFunction->Left(), c.left) << c.width << "x" << c.height;
        EXPECT_EQ(f->gpBoxFunction->Top(), c.top) << c.width << "x" << c.height;
    }
}

// At a zoom the window, its canvas and its panel grow by it; the shows and the panel keep
// their logical places: the panel docks 2 logical pixels from the corner of the logical
// client area, and both canvases draw at the zoom.
TEST_F(MainForm, AtAZoomTheWindowAndItsPanelGrowAndKeepTheirLogicalPlaces)
{
    TForm1* f = Open(1000, 700);
    const int fontPixels = f->Button1->Widget()->font().pixelSize();
    // Qt reports -1 for a font sized in points, and the zoomed size expected below would then mean
    // nothing.
    ASSERT_GT(fontPixels, 0);
    f->SetZoom(1.5);
    QCoreApplication::processEvents();
    EXPECT_EQ(f->Button1->Widget()->font().pixelSize(), int(std::lround(fontPixels * 1.5))) << "the panel's texts grow too";
    EXPECT_EQ(f->ClientWidth(), 1000) << "a window of its own size keeps its logical size";
    EXPECT_EQ(f->ClientHeight(), 700);
    EXPECT_EQ(f->Widget()->width(), 1500);
    EXPECT_EQ(f->Widget()->height(), 1050);
    EXPECT_EQ(f->gpBoxFunction->Left(), 869);
    EXPECT_EQ(f->gpBoxFunction->Top(), 401);
    // Place and size are each rounded on their own: 869 x 1.5 = 1303.5 gives 1304, and 129 x 1.5 =
    // 193.5 gives 194. The right edge is therefore 1498, not the 1497 that scaling 998 would give.
    const QRect panel = f->gpBoxFunction->Widget()->geometry();
    EXPECT_EQ(panel, QRect(1304, 602, 194, 446)) << "the logical bounds times 1.5, rounded";
    EXPECT_EQ(f->Canvas()->Zoom(), 1.5);
    EXPECT_EQ(f->Canvas()->Surface()->width(), 1500);
    EXPECT_EQ(f->Image1->Canvas()->Zoom(), 1.5) << "the off-screen canvas follows";
    EXPECT_EQ(f->Image1->Canvas()->Surface()->width(), 450);
    EXPECT_EQ(f->Image1->Canvas()->Width(), 300);

    // Going back to 1.0 must restore the exact bounds and font size, with nothing left over from
    // the rounding at 1.5.
    f->SetZoom(1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(f->Widget()->width(), 1000);
    EXPECT_EQ(f->gpBoxFunction->Widget()->geometry(), QRect(869, 401, 129, 297));
    EXPECT_EQ(f->Button1->Widget()->font().pixelSize(), fontPixels);
}

TEST_F(MainForm, StartsWithTheFirstGuestTitleAndFocusOnTheDepartmentsButton)
{
    TForm1* f = Open();
    EXPECT_EQ(f->cBoxGuest->ItemIndex(), 0);
    EXPECT_EQ(f->cBoxGuest->Text(), std::string("\xa8\xd3\xbb\xab\xad\xcc"));  // 來賓們
    EXPECT_EQ(f->cBoxGuest->ItemCount(), 6);
    EXPECT_EQ(f->cBoxGuest->Item(5), std::string("\xa4\x52\xae\xd5\xaa\xf8"));  // 卜校長
    EXPECT_EQ(QApplication::focusWidget(), f->Button3->Widget());
    EXPECT_TRUE(f->chkRepeat->Checked());
}

TEST_F(MainForm, TabMovesThroughThePanelInItsOwnOrder)
{
    TForm1* f = Open();
    const TControl* order[] = {f->Button3, f->Button1, f->Button2, f->BitBtn1,
                               f->BitBtn2, f->chkRepeat, f->bbtnNew, f->cBoxGuest};
    // Each control is compared with the one after it, so eight controls give seven checks and the
    // step from the last back to the first is not covered.
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        QWidget* next = order[i]->Widget()->nextInFocusChain();
        // The combo box's line edit is its focus proxy, not a stop of its own.
        while (next && next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i + 1]->Widget()) << "after control " << i;
    }
}

TEST_F(MainForm, ControlsCarryTheirCaptionsAndFonts)
{
    TForm1* f = Open();
    // The second byte of the first character is 0x5C, the ASCII backslash, so code that treats
    // these bytes as plain text could take it for an escape.
    EXPECT_EQ(f->gpBoxFunction->Caption(), std::string("\xa5\x5c\xaf\xe0\xb4\xfa\xb8\xd5"));  // 功能測試
    EXPECT_EQ(f->gpBoxFunction->Font.Color(), clBlue);
    EXPECT_EQ(f->Button1->Caption(), std::string("\xb4\xfa\xb8\xd5"));  // 測試
    EXPECT_EQ(f->Button1->Font.Name(), std::string("\xb2\xd3\xa9\xfa\xc5\xe9"));  // 細明體
    EXPECT_EQ(f->Button1->Font.Height(), -16);
    EXPECT_EQ(f->chkRepeat->Font.Style(), TFontStyles(fsBold));
    EXPECT_EQ(f->chkRepeat->Font.Color(), clRed);
    EXPECT_EQ(f->bbtnNew->Font.Color(), clBlue) << "New takes the panel's font";
    EXPECT_EQ(f->Caption(), std::string("2003 \xae\xd5\xbb\xda\xac\xec\xa7\xde\xae\x69 \xab\x43\xb4\x50\xb9\x71\xbe\xf7\xa8\x74"
                                        "\xa1\x42\xb9\x71\xb8\xa3\xbb\x50\xb3\x71\xb0\x54\xa8\x74\xa1\x5dIvo Marsh\xa1\x5e"));
    // Decoding the caption as well ties the bytes above to readable text, so a mistake in the hex
    // shows up as a wrong character.
    EXPECT_EQ(Big5ToQString(f->Caption().c_str()),
              QString::fromUtf8("2003 校際科技展 青嵐電機系、電腦與通訊系（Ivo Marsh）"));
}

TEST_F(MainForm, ActivationPutsTheDisplayFontOnBothCanvasesOnce)
{
    TForm1* f = Open();
    ASSERT_TRUE(f->Image1->HasBitmap()) << "activation made the off-screen bitmap";
    for (TCanvas* canvas : {f->Canvas(), f->Image1->Canvas()}) {
        EXPECT_EQ(canvas->Font.Name(), std::string("\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9"));  // 全真顏體
        EXPECT_EQ(canvas->Font.Height(), -21);
        EXPECT_EQ(canvas->Font.Color(), clRed);
        EXPECT_EQ(canvas->Font.Charset(), CHINESEBIG5_CHARSET);
    }
    EXPECT_FALSE(f->Image1->Visible());
    // Counting every pixel shows that the new bitmap starts fully white. Columns run from 0 to
    // 299, so reading x = 300 must give clInvalid.
    EXPECT_EQ(CountPixels(*f->Image1->Canvas(), 0, 0, 300, 300, clWhite), 300 * 300);
    EXPECT_EQ(f->Image1->Canvas()->Pixel(300, 0), clInvalid) << "exactly 300 x 300";

    // A colour a show leaves stays: no later activation repeats the assignment.
    f->Canvas()->Font.SetColor(clBlue);
    // Hiding and showing the form brings a second activation. If that assigned the display font
    // again, the blue set above would turn back to red.
    f->Widget()->hide();
    f->Show();
    QCoreApplication::processEvents();
    EXPECT_EQ(f->Canvas()->Font.Color(), clBlue);
}

TEST_F(MainForm, OnlyARightPressShowsThePanel)
{
    TForm1* f = Open();
    for (TMouseButton button : {mbLeft, mbMiddle, mbRight}) {
        // The panel is hidden before each press, so what is visible afterwards comes from that
        // press alone and not from the button tried before it.
        f->gpBoxFunction->SetVisible(false);
        f->FormMouseDown(f, button, 0, 10, 10);
        EXPECT_EQ(f->gpBoxFunction->Visible(), button == mbRight);
    }
}

TEST_F(MainForm, RefreshClearsTheWindowToWhite)
{
    TForm1* f = Open(400, 300);
    // The black outline gives Refresh something to remove; on a window that is white already the
    // count would prove nothing.
    f->Canvas()->Pen.SetColor(clBlack);
    f->Canvas()->Rectangle(10, 10, 50, 50);
    f->Refresh();
    EXPECT_EQ(CountPixels(*f->Canvas(), 0, 0, 400, 300, clWhite), 400 * 300);
}

// Dispatch has to catch what the handler throws, report it as an error box under the application's
// title, and return normally. The second Dispatch shows that later work still runs.
TEST_F(MainForm, AnExceptionLeavingAHandlerIsShownAndTheLoopGoesOn)
{
    Open();
    bool after = false;
    Application->Dispatch([] { throw Exception("broken pipe"); });
    Application->Dispatch([&] { after = true; });
    // This has to be an ASSERT, since the lines below index the first box and would read past the
    // end of an empty list.
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_TRUE(services.boxes[0].error);
    EXPECT_EQ(services.boxes[0].text, "broken pipe");
    EXPECT_EQ(services.boxes[0].caption, Application->Title());
    EXPECT_TRUE(after);
}

}  // namespace
