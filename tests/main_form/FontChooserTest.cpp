#include "support/FormFixture.h"
#include "support/Raster.h"
#include "text/TextOutRotated.h"

namespace {


using FontChooser = FormFixture;

TEST_F(FontChooser, ShowsTheFaceNameAloneAndCancelChangesNothing)
{
    TForm1* f = Open(400, 300);
    f->Canvas()->Pen.SetColor(clBlack);
    f->Canvas()->Rectangle(10, 10, 100, 100);
    TextOutRotated(f->Canvas(), 50, 50, "A", 5, 45, 0, 0);
    f->Canvas()->Font.SetColor(clBlue);
    TextOutRotated(f->Image1->Canvas(), 50, 50, "A", 5, 30, 0, 0);
    Hooks().fontDialog = [](TFont&) { return false; };

    f->BitBtn1Click(f);

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9");  // 全真顏體
    EXPECT_FALSE(messages[0].error);
    EXPECT_EQ(f->Canvas()->Pixel(10, 10), clWhite) << "the window is cleared even on Cancel";
    EXPECT_EQ(EscapementOf(f->Canvas()->Font), 450);
    EXPECT_EQ(f->Canvas()->Font.Color(), clBlue);
    EXPECT_EQ(EscapementOf(f->Image1->Canvas()->Font), 300);
}

TEST_F(FontChooser, OkPutsTheChoiceUnturnedOnBothCanvasesAndTheNextUseNamesIt)
{
    TForm1* f = Open(400, 300);
    TextOutRotated(f->Canvas(), 50, 50, "A", 5, 45, 0, 0);
    TextOutRotated(f->Image1->Canvas(), 50, 50, "A", 5, 45, 0, 0);

    // OK with nothing changed still takes every rotation and colour away.
    Hooks().fontDialog = [](TFont&) { return true; };
    f->Canvas()->Font.SetColor(clBlue);
    f->BitBtn1Click(f);
    EXPECT_EQ(EscapementOf(f->Canvas()->Font), 0);
    EXPECT_EQ(EscapementOf(f->Image1->Canvas()->Font), 0);
    EXPECT_EQ(f->Canvas()->Font.Color(), clRed);

    Hooks().fontDialog = [](TFont& font) {
        font.SetName("Arial");
        font.SetSize(20);
        font.SetStyle(fsItalic);
        font.SetColor(clBlue);
        return true;
    };
    f->BitBtn1Click(f);
    for (TCanvas* canvas : {f->Canvas(), f->Image1->Canvas()}) {
        EXPECT_EQ(canvas->Font.Name(), "Arial");
        EXPECT_EQ(canvas->Font.Size(), 20);
        EXPECT_EQ(canvas->Font.Style(), TFontStyles(fsItalic));
        EXPECT_EQ(canvas->Font.Color(), clBlue);
    }
    Hooks().fontDialog = [](TFont&) { return false; };
    f->BitBtn1Click(f);
    EXPECT_EQ(messages.back().text, "Arial");
}

}  // namespace
