/*
 * Pins down how a font's description, colour and shared handle depend on each other, and how that
 * shows in drawn text. The rotation travels in the handle's LOGFONT: writing a handle brings it
 * in, changing the colour leaves it, and assigning a descriptive property such as name or height
 * drops it. Tests that need a turned font therefore set face and height first and rotate last.
 * Others cover the cutting of long face names, the weights that draw bold and the measured text
 * sizes.
 */
#include "platform/fonts/Font.h"

#include "support/Raster.h"
#include "text/TextOutRotated.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {


// Reads the current description, changes only the escapement and writes a new handle, so face,
// height and weight carry over. The angle is in degrees and the field in tenths: 45 becomes 450.
void Rotate(TFont& font, int angle)
{
    LOGFONT lf;
    GetObject(font.Handle(), sizeof lf, &lf);
    lf.lfEscapement = angle * 10;
    font.SetHandle(CreateFontIndirect(&lf));
}

TEST(FontRules, ColourAloneKeepsTheRotation)
{
    TFont font;
    Rotate(font, 45);
    font.SetColor(clBlue);
    EXPECT_EQ(EscapementOf(font), 450);
    EXPECT_EQ(font.Color(), clBlue);
}

TEST(FontRules, WritingTheHandleKeepsTheColour)
{
    // LOGFONT has no colour field, so the font has to hold its colour apart from the handle being
    // replaced.
    TFont font;
    font.SetColor(clRed);
    Rotate(font, 30);
    EXPECT_EQ(font.Color(), clRed);
}

TEST(FontRules, EveryDescriptiveAssignmentBuildsAnUnrotatedFont)
{
    TFont other;
    other.SetName("Arial");
    other.SetColor(clBlue);
    const std::pair<const char*, std::function<void(TFont&)>> assignments[] = {
        // Each sets the value the font already has: even that drops the rotation.
        {"name", [](TFont& f) { f.SetName(f.Name()); }},
        {"height", [](TFont& f) { f.SetHeight(f.Height()); }},
        {"size", [](TFont& f) { f.SetSize(f.Size()); }},
        {"style", [](TFont& f) { f.SetStyle(f.Style()); }},
        {"charset", [](TFont& f) { f.SetCharset(f.Charset()); }},
        {"pitch", [](TFont& f) { f.SetPitch(f.Pitch()); }},
        {"assign", [&other](TFont& f) { f.Assign(other); }},
    };
    for (const auto& [what, assign] : assignments) {
        TFont font;
        // The height has to come before the rotation, because setting it afterwards would already
        // drop the rotation and the assignment under test would prove nothing.
        font.SetHeight(-21);
        Rotate(font, 90);
        assign(font);
        EXPECT_EQ(EscapementOf(font), 0) << what;
        // Besides losing the rotation, the font must keep its height. The size case goes through
        // whole points and must still come back to -21; only Assign brings in the other font's
        // height. The std::string makes this a comparison of text, not of pointers.
        EXPECT_EQ(font.Height(), what == std::string("assign") ? other.Height() : -21) << what;
    }
}

TEST(FontRules, AssignCopiesFaceHeightStyleCharsetPitchAndColour)
{
    TFont source;
    source.SetName("\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9");  // 全真顏體
    source.SetHeight(-21);
    source.SetStyle(fsBold | fsUnderline);
    source.SetCharset(CHINESEBIG5_CHARSET);
    source.SetPitch(fpFixed);
    source.SetColor(clRed);
    TFont copy;
    copy.Assign(source);
    EXPECT_EQ(copy.Name(), source.Name());
    EXPECT_EQ(copy.Height(), -21);
    EXPECT_EQ(copy.Size(), 16);
    EXPECT_EQ(copy.Style(), TFontStyles(fsBold | fsUnderline));
    EXPECT_EQ(copy.Charset(), CHINESEBIG5_CHARSET);
    EXPECT_EQ(copy.Pitch(), fpFixed);
    EXPECT_EQ(copy.Color(), clRed);
    // Later changes to the copy leave the source as it was.
    copy.SetColor(clBlue);
    // Changing the height replaces the copy's description; the source must not see it through
    // anything the two share.
    copy.SetHeight(-30);
    EXPECT_EQ(source.Color(), clRed);
    EXPECT_EQ(source.Height(), -21);
}

TEST(FontRules, EqualDescriptionsShareAHandleAndReplacedHandlesAreFreedInTheEnd)
{
    WhiteCanvas w(100, 100);
    TextOutRotated(&w.canvas, 50, 50, "A", 5, 10, 0, 0);
    // A weak pointer watches the handle without keeping it alive, so the test itself cannot cause
    // the sharing or prevent the release.
    std::weak_ptr<const FontHandle> turned = w.canvas.Font.Handle();
    TextOutRotated(&w.canvas, 50, 50, "A", 5, 20, 0, 0);
    TextOutRotated(&w.canvas, 50, 50, "A", 5, 10, 0, 0);
    // The angle of 20 in between took the first handle off the canvas, so getting it back means it
    // was kept elsewhere. Had it been freed, lock() would give null and the comparison would fail.
    EXPECT_EQ(w.canvas.Font.Handle(), turned.lock()) << "an equal description yields the same font";

    // However many fonts are made, only a bounded number is kept once nothing holds them.
    for (int angle = 1000; angle < 3000; ++angle)
        TextOutRotated(&w.canvas, 50, 50, "A", 5, angle, 0, 0);
    // The canvas now holds the font of the last angle, so only the store of kept fonts could still
    // own the first one; a store without a bound would keep it alive.
    EXPECT_TRUE(turned.expired());
}

TEST(FontRules, PlainTextOutInheritsTheRotationUntilAFontIsAssigned)
{
    // After a 90° rotation, "SHOW ME" at (50, 150) reads upward: its ink rises above y = 150
    // in a band no wider than the text's height.
    WhiteCanvas w(200, 200);
    w.canvas.Font.SetName("Arial");
    w.canvas.Font.SetHeight(-16);
    // Drawn only to leave its 90° font on the canvas. The colour change after it must not drop the
    // rotation, and the fill wipes the "x" so that the ink box sees the next text alone.
    TextOutRotated(&w.canvas, 190, 190, "x", 1, 90, 0, 0);
    w.canvas.Font.SetColor(clBlue);
    w.image.fill(Qt::white);
    int width = w.canvas.TextWidth("SHOW ME"), height = w.canvas.TextHeight("SHOW ME");
    w.canvas.TextOut(50, 150, "SHOW ME");
    InkBox turned = InkBounds(w.canvas, 0, 0, 200, 200);
    // Turned upward, the text's width runs up from y = 150 and its height runs right from x = 50.
    // For a width of 80, the top of the ink must lie from 69 to 89.
    EXPECT_GE(turned.top, 150 - width - 1);
    EXPECT_LT(turned.top, 150 - width * 3 / 4);
    EXPECT_LE(turned.right, 50 + height + 1);

    // Same face and height as the canvas font, so the text can turn upright only because Assign
    // dropped the rotation.
    TFont display;
    display.SetName("Arial");
    display.SetHeight(-16);
    w.canvas.Font.Assign(display);
    w.image.fill(Qt::white);
    w.canvas.TextOut(50, 150, "SHOW ME");
    InkBox upright = InkBounds(w.canvas, 0, 0, 200, 200);
    EXPECT_GE(upright.top, 150);
    EXPECT_GT(upright.right, 50 + width * 3 / 4);
}

}  // namespace

namespace {

TEST(FontRules, LongFaceNamesAreCutAtACharacterBoundaryWithin31Bytes)
{
    const std::string kai = "\xb7\xa2";  // one double-byte character
    struct Case {
        const char* name;
        std::string face, kept;
    };
    // Byte 31 alone does not tell where to cut, since a trail byte can have a lead byte's value;
    // characters must be paired from the start. After a single "a", 15 pairs end exactly at byte
    // 31 and stay. In a row of lead bytes, byte 31 opens the sixteenth pair, so only 30 bytes
    // stay.
    const Case cases[] = {
        {"31 bytes fit", std::string(31, 'a'), std::string(31, 'a')},
        {"40 bytes are cut", std::string(40, 'a'), std::string(31, 'a')},
        {"a character that would end at byte 32", std::string(30, 'a') + kai, std::string(30, 'a')},
        {"a character that ends at byte 31", std::string(29, 'a') + kai + "b", std::string(29, 'a') + kai},
        {"characters after a single byte", "a" + kai + kai + kai + kai + kai + kai + kai + kai + kai + kai + kai + kai + kai + kai + kai + kai,
         "a" + kai + kai + kai + kai + kai + kai + kai + kai + kai + kai + kai + kai + kai + kai + kai},
        {"lead bytes pair up", std::string(16 * 2, '\xb7'), std::string(30, '\xb7')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFont font;
        font.SetName(c.face);
        EXPECT_EQ(font.Name(), c.kept);
    }
}

// A weight draws with the bold cut from semibold (600) up, as a font mapper gives a face with
// only a regular and a bold cut; the style set reports fsBold from bold (700) up, the weight
// that setting fsBold writes.
TEST(FontRules, WeightsDrawBoldFromSemiboldAndReportBoldFromBold)
{
    struct Case {
        const char* name;
        int weight;
        bool drawnBold, styledBold;
    };
    const Case cases[] = {
        {"normal", FW_NORMAL, false, false},
        {"just below semibold", FW_SEMIBOLD - 1, false, false},
        {"semibold", FW_SEMIBOLD, true, false},
        {"just below bold", FW_BOLD - 1, true, false},
        {"bold", FW_BOLD, true, true},
        {"heavy", 900, true, true},
    };
    // Counts the pure black pixels of one fixed text at a given weight. The weight goes in through
    // the handle because values such as 599 or 699 cannot be expressed with fsBold. A null style
    // pointer skips reading the style back.
    auto inkAt = [](int weight, TFontStyles* style) {
        WhiteCanvas w(200, 40);
        w.canvas.Font.SetName("Arial");
        w.canvas.Font.SetHeight(-24);
        LOGFONT lf;
        GetObject(w.canvas.Font.Handle(), sizeof lf, &lf);
        lf.lfWeight = weight;
        w.canvas.Font.SetHandle(CreateFontIndirect(&lf));
        w.canvas.TextOut(4, 4, "SHOW ME");
        if (style)
            *style = w.canvas.Font.Style();
        return CountPixels(w.canvas, 0, 0, 200, 40, clBlack);
    };
    const int regularInk = inkAt(FW_NORMAL, nullptr), boldInk = inkAt(FW_BOLD, nullptr);
    // The two cuts must differ clearly, or the equalities below could not tell them apart: with
    // 500 regular pixels, bold needs more than 600.
    ASSERT_GT(boldInk, regularInk + regularInk / 5) << "the bold cut inks more";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFontStyles style = 0;
        // Text, place and size are the same each time, so the counts match exactly when the same
        // cut is used. Semibold must give the full bold count although its style lacks fsBold.
        EXPECT_EQ(inkAt(c.weight, &style), c.drawnBold ? boldInk : regularInk);
        EXPECT_EQ((style & fsBold) != 0, c.styledBold);
    }
}

// A raster font's text is as wide as the sum of its glyphs' whole-pixel advances.
TEST(FontRules, TextsMeasureAsTheSumOfWholePixelAdvances)
{
    struct Case {
        const char* name;
        int height;
        const char* text;
        int width, textHeight;
    };
    // The widths do not scale evenly: 75 * 40 / 21 is about 142.9, yet -40 measures 142, since
    // each advance is a whole number at its own size. A negative height asks for the character
    // height, so the measured line is taller: 23 for -21.
    const Case cases[] = {
        {"Latin at -21", -21, "SHOW ME", 75, 23},
        {"Latin at -40", -40, "SHOW ME", 142, 44},
        {"a character at -21", -21, "\xb9\x71", 21, 23},  // 電
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Measuring needs no room on the surface: texts up to 142 wide are measured on a canvas of
        // 10 by 10.
        WhiteCanvas w(10, 10);
        w.canvas.Font.SetCharset(CHINESEBIG5_CHARSET);
        w.canvas.Font.SetHeight(c.height);
        w.canvas.Font.SetName("\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9");  // 全真顏體
        EXPECT_EQ(w.canvas.TextWidth(c.text), c.width) << c.text << " at " << c.height;
        EXPECT_EQ(w.canvas.TextHeight(c.text), c.textHeight) << c.text << " at " << c.height;
    }
}

}  // namespace
