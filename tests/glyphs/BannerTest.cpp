/*
 * Checks the round trip from printed text to points and back to glyphs by comparing pixels on
 * canvases held in memory. The capture tests print a text and compare the recorded points with an
 * independent scan of the same rectangle. The drawing tests start from captured or hand-made
 * points, or from none, and look at the pixels left on the target and, for spinning, on the form's
 * Image1 canvas. Cell sizes come from the font set on the canvas being measured, so that font has
 * to be set before the drawing and before any expected width is taken.
 */
#include "glyphs/Banner.h"

#include "support/FormFixture.h"
#include "support/Raster.h"

#include <vector>

namespace {

const char kElectric[] = "\xb9\x71";  // 電
const char kMachine[] = "\xbe\xf7";   // 機

TEST(CellStep, IntegerMeasureTimesTheSinglePrecisionScaleTruncated)
{
    struct Case {
        const char* name;
        int measure;
        float scale;
        int step;
    };
    // The scale stays single precision but the product must not: 0.7f is slightly below 0.7, so 10
    // x 0.7f is 6.9999999 and truncates to 6. Rounding the product to float, or taking the scale
    // as the double 0.7, would give 7. The rows for 20 and 100 catch the same slip, with 14 for 13
    // and 70 for 69.
    const Case cases[] = {
        {"21 x 0.66f", 21, 0.66f, 13}, {"21 x 0.7f", 21, 0.7f, 14},   {"21 x 0.67f", 21, 0.67f, 14},
        {"20 x 0.7f", 20, 0.7f, 13},   {"50 x 0.66f", 50, 0.66f, 33}, {"10 x 0.7f: 6.999...", 10, 0.7f, 6},
        {"100 x 0.7f: 69.999...", 100, 0.7f, 69}, {"20 x 1", 20, 1.0f, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CellStep(c.measure, c.scale), c.step);
    }
}

// The points are in canvas coordinates, not relative to x and y, and run row by row; Capture has
// to match both the values and the order.
std::vector<BannerPoint> NonWhite(const TCanvas& canvas, int x, int y, int width, int height)
{
    std::vector<BannerPoint> points;
    for (int j = 0; j < height; ++j)
        for (int k = 0; k < width; ++k)
            if (canvas.Pixel(x + k, y + j) != clWhite)
                points.push_back({x + k, y + j});
    return points;
}

// The count is compared first because it bounds the indexing of both arrays. A failed ASSERT
// leaves only this helper, so the calling test carries on.
void ExpectPoints(const Banner& banner, const std::vector<BannerPoint>& expected)
{
    ASSERT_EQ(banner.Count, int(expected.size()));
    for (int i = 0; i < banner.Count; ++i) {
        ASSERT_EQ(banner.Points[i].x, expected[i].x) << "point " << i;
        ASSERT_EQ(banner.Points[i].y, expected[i].y) << "point " << i;
    }
}

TEST(BannerCapture, RecordsTheNonWhitePixelsOfThePrintInReadingOrder)
{
    WhiteCanvas w(120, 100);
    w.canvas.Font.SetName("\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9");  // 全真顏體
    w.canvas.Font.SetHeight(-21);
    w.canvas.Font.SetColor(RGB(0, 160, 0));
    Banner banner;
    banner.SetText(kElectric);
    banner.Capture(&w.canvas, 0, 0);

    const int width = w.canvas.TextWidth(kElectric), height = w.canvas.TextHeight(kElectric);
    ExpectPoints(banner, NonWhite(w.canvas, 0, 0, width, height));
    // Without this, a print that left no ink would pass, since both point lists would be empty and
    // equal.
    EXPECT_GT(banner.Count, 20);
    EXPECT_LE(banner.Count, width * height);
    EXPECT_EQ(w.canvas.Font.Color(), clRed) << "a green font is red afterwards";
    EXPECT_GT(CountPixels(w.canvas, 0, 0, width, height, clRed), 0) << "printed in red";
    EXPECT_EQ(InkBounds(w.canvas, width, 0, 120, 100).Empty(), true) << "printed at the origin only";
}

TEST(BannerCapture, ElsewhereStillPrintsAtTheOriginAndSamplesTheRectangleThere)
{
    WhiteCanvas w(120, 100);
    w.canvas.Font.SetHeight(-21);
    const int width = w.canvas.TextWidth(kElectric), height = w.canvas.TextHeight(kElectric);
    // Something to sample at (50, 40): a small black bar.
    w.canvas.Pen.SetColor(clBlack);
    w.canvas.MoveTo(52, 41);
    // LineTo leaves out its end point, so the bar covers x 52 to 55, the four points expected
    // below.
    w.canvas.LineTo(56, 41);

    Banner banner;
    banner.SetText(kElectric);
    banner.Capture(&w.canvas, 50, 40);
    ExpectPoints(banner, {{52, 41}, {53, 41}, {54, 41}, {55, 41}});
    EXPECT_FALSE(InkBounds(w.canvas, 0, 0, width, height).Empty()) << "the text is printed at (0, 0)";
}

TEST(BannerCapture, EmptyAndBrokenMaskTextsNeverCrash)
{
    WhiteCanvas w(60, 40);
    w.canvas.Font.SetHeight(-21);
    Banner banner;
    banner.SetText("");
    banner.Capture(&w.canvas, 0, 0);
    EXPECT_EQ(banner.Count, 0);

    // In Big5 these are a lead byte without its second byte, a plain "q", and a byte that starts
    // no character. Whatever glyph appears, the points must agree with the canvas.
    for (const char* broken : {"\xb9", "\x71", "\xff"}) {
        // Ink left by the previous text would otherwise be sampled together with the new one.
        w.image.fill(Qt::white);
        banner.SetText(broken);
        banner.Capture(&w.canvas, 0, 0);
        const int width = w.canvas.TextWidth(broken), height = w.canvas.TextHeight(broken);
        ExpectPoints(banner, NonWhite(w.canvas, 0, 0, width, height));
    }
}

using BannerDraw = FormFixture;

TEST_F(BannerDraw, SpinningWithNoPointsLeavesABorderedWhiteSquareOnlyThere)
{
    TForm1* f = Open(1000, 700);
    TCanvas& target = *f->Canvas();
    target.Brush.SetColor(RGB(0, 0, 128));
    target.Rectangle(0, 0, 1000, 700);  // a dark background to see what changes
    // A deep copy, so later drawing on the target does not change it.
    const QImage before = target.Surface()->copy();

    Banner banner;
    banner.DrawSpinning(&target, 600, 300, 0.66f, nullptr);

    for (int y = 0; y < 700; y += 1) {
        for (int x = 0; x < 1000; x += 1) {
            // The frame is 300 pixels square and half-open: from 600 the last column is 899, from
            // 300 the last row is 599.
            bool inside = x >= 600 && x < 900 && y >= 300 && y < 600;
            bool border = inside && (x == 600 || x == 899 || y == 300 || y == 599);
            if (!inside)
                ASSERT_EQ(target.Surface()->pixel(x, y), before.pixel(x, y)) << x << "," << y;
            else
                ASSERT_EQ(target.Pixel(x, y), border ? clBlack : clWhite) << x << "," << y;
        }
    }
}


TEST_F(BannerDraw, SpinningWithPointsLeavesThe360FrameOnTheTargetAndTheOffscreenFontTurned)
{
    TForm1* f = Open(1000, 700);
    Banner banner;
    banner.SetText(kMachine);
    banner.Capture(f->Canvas(), 0, 0);
    ASSERT_GT(banner.Count, 0);
    int frames = 0;
    // Set after Capture so that only the spinning is counted; calls with a null rectangle do not
    // count as frames.
    f->Canvas()->OnChange = [&](const TRect* frame) { frames += frame != nullptr; };

    banner.DrawSpinning(f->Canvas(), 300, 0, 0.7f, nullptr);

    // Escapement is in tenths of a degree, so 3600 is a full turn. The 37 frames fit steps of 10
    // degrees with both 0 and 360 drawn: 360 / 10 + 1.
    EXPECT_EQ(frames, 37);
    TCanvas& offscreen = *f->Image1->Canvas();
    EXPECT_EQ(EscapementOf(offscreen.Font), 3600);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(f->Canvas()->Pixel(300 + x, y), offscreen.Pixel(x, y)) << x << "," << y;
    EXPECT_GT(CountPixels(offscreen, 1, 1, 299, 299, clRed), 100) << "glyphs in the display font's red";
}

TEST_F(BannerDraw, CellStepsAreMeasuredOnTheTargetCanvas)
{
    TForm1* f = Open(1000, 700);
    Banner banner;
    // The banner takes ownership of the array, and Count must be set to its length by hand.
    banner.Points.reset(new BannerPoint[1]{{1, 0}});
    banner.Count = 1;
    banner.SetText("H");
    // A target font twice as wide puts the single glyph twice as far from the frame's edge.
    for (int height : {-20, -40}) {
        f->Canvas()->Font.SetHeight(height);
        banner.DrawSpinning(f->Canvas(), 0, 0, 1.0f, nullptr);
        const int step = f->Canvas()->TextWidth("H");
        // Starting at 1 and ending at 299 skips the frame's one-pixel border, which would
        // otherwise stretch the bounds to the whole square.
        InkBox ink = InkBounds(*f->Image1->Canvas(), 1, 1, 299, 299);
        EXPECT_NEAR((ink.left + ink.right) / 2.0, step, 3) << height;
    }
}

TEST_F(BannerDraw, StaticDrawsEachPointsGlyphCentredAndNothingElse)
{
    TForm1* f = Open(400, 300);
    TCanvas& canvas = *f->Canvas();
    canvas.Font.SetName("Arial");
    canvas.Font.SetHeight(-20);
    Banner banner;
    banner.Points.reset(new BannerPoint[2]{{0, 0}, {2, 1}});
    banner.Count = 2;
    banner.SetText("\xa1\xb4");  // a full-width square, inked across its whole box
    const int w = canvas.TextWidth(banner.Text), h = canvas.TextHeight(banner.Text);

    banner.DrawStatic(&canvas, 100, 50, 1.0f, nullptr);

    // Each centre is the origin plus the point times the cell size: with w = 20 and h = 23, point
    // (2, 1) lands at (140, 73).
    const int centres[][2] = {{100, 50}, {100 + 2 * w, 50 + h}};
    int inkNearCentres = 0;
    for (auto& c : centres) {
        // The boxes reach one cell each way from the centre. The first ends at x = 100 + w, where
        // the second begins, so no ink is counted twice in the sum.
        InkBox ink = InkBounds(canvas, c[0] - w, c[1] - h, c[0] + w, c[1] + h);
        ASSERT_FALSE(ink.Empty());
        EXPECT_NEAR((ink.left + ink.right) / 2.0, c[0], 3);
        EXPECT_NEAR((ink.top + ink.bottom) / 2.0, c[1], 4);
        inkNearCentres += (2 * w) * (2 * h) - CountPixels(canvas, c[0] - w, c[1] - h, c[0] + w, c[1] + h, clWhite);
    }
    const int inkEverywhere = 400 * 300 - CountPixels(canvas, 0, 0, 400, 300, clWhite);
    EXPECT_EQ(inkEverywhere, inkNearCentres) << "no ink away from the two glyphs";

    Banner empty;
    canvas.Clear(clWhite);
    empty.DrawStatic(&canvas, 100, 50, 1.0f, nullptr);  // no text, no points: nothing read or drawn
    EXPECT_EQ(CountPixels(canvas, 0, 0, 400, 300, clWhite), 400 * 300);
}

}  // namespace
