// Every drawing function takes any int and any float: positions wrap as 32-bit two's
// complement, and a fractional value outside the int range, or not a number, becomes INT_MIN.
// Under the sanitizers any undefined step in these cases stops the suite.
#include "glyphs/Banner.h"
#include "glyphs/FallingText.h"
#include "shows/ClockShow.h"
#include "text/TextOutAnchored.h"
#include "text/TextOutRotated.h"

#include "support/FormFixture.h"
#include "support/Raster.h"
#include "support/ShowRecording.h"

#include <climits>
#include <cmath>
#include <limits>

namespace {

constexpr int kMin = INT_MIN, kMax = INT_MAX;

TEST(ExtremeValues, AnchorCornersWrap)
{
    struct Case {
        const char* name;
        int x, y, width, height, anchor, dx, dy;
        int anchoredLeft, anchoredTop, rotatedLeft, rotatedTop;
    };
    const Case cases[] = {
        // W = 10, H = 4 at the lowest x and y: subtracting wraps round to the top of the range.
        {"code 1 at the lowest corner", kMin, kMin, 10, 4, 1, 0, 0, kMax - 9, kMax - 3, kMin, kMin},
        {"code 5 at the lowest corner", kMin, kMin, 10, 4, 5, 0, 0, kMax - 4, kMax - 1, kMax - 4, kMax - 1},
        {"code 9 at the lowest corner", kMin, kMin, 10, 4, 9, 0, 0, kMin, kMin, kMax - 9, kMax - 3},
        {"code 4 at the lowest x", kMin, 0, 10, 4, 4, 0, 0, kMax - 9, -2, kMin, -2},
        {"code 6 at the lowest x", kMin, 0, 10, 4, 6, 0, 0, kMin, -2, kMax - 9, -2},
        {"code 2 at the lowest y", 0, kMin, 10, 4, 2, 0, 0, -5, kMax - 3, -5, kMin},
        {"code 8 at the lowest y", 0, kMin, 10, 4, 8, 0, 0, -5, kMin, -5, kMax - 3},
        {"code 3 at the lowest corner", kMin, kMin, 10, 4, 3, 0, 0, kMin, kMax - 3, kMax - 9, kMin},
        {"code 7 at the lowest corner", kMin, kMin, 10, 4, 7, 0, 0, kMax - 9, kMin, kMin, kMax - 3},
        {"code 10 with the lowest offset", kMax, kMin, 0, 0, 10, kMin, 1, -1, kMax, -1, kMax},
        {"the largest box", 5, 5, kMax, kMax, 1, 0, 0, kMin + 6, kMin + 6, 5, 5},
        {"the lowest box", 5, 5, kMin, kMin, 9, 0, 0, 5, 5, kMin + 5, kMin + 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextCorner anchored = AnchoredCorner(c.x, c.y, c.width, c.height, std::int8_t(c.anchor), c.dx, c.dy);
        const TextCorner rotated = RotatedAnchorCorner(c.x, c.y, c.width, c.height, std::int8_t(c.anchor), c.dx, c.dy);
        EXPECT_EQ(anchored.left, c.anchoredLeft) << "code " << c.anchor;
        EXPECT_EQ(anchored.top, c.anchoredTop) << "code " << c.anchor;
        EXPECT_EQ(rotated.left, c.rotatedLeft) << "code " << c.anchor;
        EXPECT_EQ(rotated.top, c.rotatedTop) << "code " << c.anchor;
    }
}

TEST(ExtremeValues, TurnedCornersWrapTheOffsetAndTruncateOutOfRangeToIntMin)
{
    struct Case {
        const char* name;
        int x, y, left, top, angle;
        int turnedX, turnedY;
    };
    const Case cases[] = {
        // The offset from the anchor wraps: INT_MAX - INT_MIN is -1.
        {"INT_MIN - 1 lies below the range", kMin, 0, kMax, 0, 0, kMin, 0},
        {"INT_MIN - INT_MAX wraps to 1: INT_MAX + 1 lies above", kMax, 0, kMin, 0, 0, kMin, 0},
        {"the offset wraps in y", 0, kMax, 0, kMin, 0, 0, kMin},
        // Turned by 180° (a cosine of -1, a sine of 5.9e-10), an offset of -2^31 lands at 2^31.
        {"a half turn of -2^31", 0, 0, kMin, 0, 180, kMin, 1},
        // Turned by 90° (a cosine of 2.9e-10, a sine of 1), an offset of 2^31 - 1 lands below.
        {"a quarter turn of 2^31 - 1", -10, -10, kMax - 10, -10, 90, -9, kMin},
        {"the turn itself stays inside", kMax, kMax, kMax, kMax, 123456789, kMax, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextCorner turned = TurnCorner(c.x, c.y, TextCorner{c.left, c.top}, c.angle);
        EXPECT_EQ(turned.left, c.turnedX) << c.x << "," << c.y << " angle " << c.angle;
        EXPECT_EQ(turned.top, c.turnedY) << c.x << "," << c.y << " angle " << c.angle;
    }
}

TEST(ExtremeValues, EscapementsWrapAndDrawAnyAngle)
{
    struct Case {
        const char* name;
        int angle, escapement;
    };
    const Case cases[] = {
        {"the largest that fits", 214748364, 2147483640},
        {"one more wraps", 214748365, -2147483646},
        {"one less wraps", -214748365, 2147483646},
        {"INT_MIN", kMin, 0},
        {"INT_MAX", kMax, -10},
        {"a full turn back", -360, -3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WhiteCanvas w(40, 40);
        TextOutRotated(&w.canvas, 20, 20, "A", 5, c.angle, 0, 0);
        EXPECT_EQ(EscapementOf(w.canvas.Font), c.escapement) << "angle " << c.angle;
        w.canvas.TextOut(kMin, kMax, "A");  // turned by the escapement left on the font
    }
    // A font description may carry any escapement, the lowest included.
    WhiteCanvas w(40, 40);
    LOGFONT lf;
    GetObject(w.canvas.Font.Handle(), sizeof lf, &lf);
    lf.lfEscapement = kMin;
    w.canvas.Font.SetHandle(CreateFontIndirect(&lf));
    w.canvas.TextOut(20, 20, "A");
    EXPECT_EQ(EscapementOf(w.canvas.Font), kMin);
}

TEST(ExtremeValues, FractionalPositionsAndAnglesOutOfRangeBecomeIntMin)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        int measure;
        float scale;
        int step;
    };
    const Case cases[] = {
        {"above the range", kMax, 3.0f, kMin},   {"below the range", kMax, -3.0f, kMin},
        {"not a number", 5, nan, kMin},          {"infinite", 5, inf, kMin},
        {"the top of the range", kMax, 1.0f, kMax}, {"the bottom of the range", kMin, 1.0f, kMin},
        {"toward zero", -7, 0.5f, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CellStep(c.measure, c.scale), c.step);
    }

    FallingText heavy("A", 0, kMax, 1e30f, 0.0f);
    heavy.Start();
    heavy.Step(0.5f, 0.0f);
    heavy.Step(0.5f, 0.0f);
    EXPECT_EQ(heavy.Y, kMin) << "fell past the end of the range";

    for (float angle : {nan, inf, -inf, 3e9f}) {
        WhiteCanvas w(40, 40);
        FallingText glyph("A", 20, 20, 0.0f, angle);
        glyph.Draw(&w.canvas);
        EXPECT_EQ(EscapementOf(w.canvas.Font), 0) << "INT_MIN degrees, times ten, wraps to 0";
    }
    EXPECT_EQ(ClockDialPoint(3, kMax, kMax).x, kMin) << "a centre at the end of the range";
}

TEST(ExtremeValues, LinesCostWhatTheyDrawAndDrawTheSamePixels)
{
    // Lines of billions of pixels across a 20 x 10 surface: only what lies on it is drawn.
    WhiteCanvas w(20, 10);
    w.canvas.MoveTo(-2000000000, 3);
    w.canvas.LineTo(2000000000, 3);
    EXPECT_EQ(CountPixels(w.canvas, 0, 3, 20, 4, clBlack), 20);
    EXPECT_EQ(CountPixels(w.canvas, 0, 0, 20, 10, clBlack), 20);

    WhiteCanvas d(20, 10);
    d.canvas.MoveTo(kMin, kMin);
    d.canvas.LineTo(kMax, kMax);  // the diagonal through the origin
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(d.canvas.Pixel(i, i), clBlack) << i;
    EXPECT_EQ(CountPixels(d.canvas, 0, 0, 20, 10, clBlack), 10);
}

TEST(ExtremeValues, RectanglesAndCopiesClipWithoutOverflowing)
{
    WhiteCanvas w(20, 10);
    w.canvas.Brush.SetColor(clRed);
    w.canvas.Rectangle(kMin, kMin, kMax, kMax);  // every edge far outside: all filled, no outline
    EXPECT_EQ(CountPixels(w.canvas, 0, 0, 20, 10, clRed), 200);
    w.canvas.Rectangle(5, kMin, kMax, 5);  // only the left edge and the bottom row show
    EXPECT_EQ(w.canvas.Pixel(5, 0), clBlack);
    EXPECT_EQ(w.canvas.Pixel(19, 4), clBlack);
    EXPECT_EQ(w.canvas.Pixel(6, 3), clRed);

    WhiteCanvas source(20, 10);
    source.canvas.Brush.SetColor(clBlue);
    source.canvas.Rectangle(0, 0, 20, 10);
    WhiteCanvas target(20, 10);
    target.canvas.CopyRect(Rect(kMin, kMin, kMax, kMax), source.canvas, Rect(0, 0, 20, 10));
    target.canvas.CopyRect(Rect(kMax - 5, 0, kMin + 5, 10), source.canvas, Rect(0, 0, 20, 10));  // wrapped: empty
    target.canvas.CopyRect(Rect(10, 0, 30, 10), source.canvas, Rect(kMax - 20, 0, kMax, 10));
    target.canvas.CopyRect(Rect(-5, -5, 5, 5), source.canvas, Rect(kMin, kMin, kMin + 10, kMin + 10));
}

using ExtremeBanner = FormFixture;

TEST_F(ExtremeBanner, CaptureAndDrawsWrapTheirPositions)
{
    TForm1* f = Open(400, 300);
    Banner banner;
    banner.SetText("A");
    const int width = f->Canvas()->TextWidth("A");
    banner.Capture(f->Canvas(), kMax - 1, 0);  // columns past INT_MAX wrap to INT_MIN
    ASSERT_EQ(banner.Count, width * f->Canvas()->TextHeight("A")) << "pixels off the canvas read as not white";
    EXPECT_EQ(banner.Points[0].x, kMax - 1);
    EXPECT_EQ(banner.Points[1].x, kMax);
    EXPECT_EQ(banner.Points[2].x, kMin);

    shown::ShowRecording recording;
    banner.DrawStatic(f->Canvas(), kMax, kMin, 1.0f, nullptr);
    banner.DrawSpinning(f->Canvas(), kMax - 100, kMin, 1e20f, nullptr);  // a cell step of INT_MIN
    int copies = 0;
    for (const DrawOp& op : recording.Ops())
        if (op.kind == DrawOp::CopyRect) {
            EXPECT_EQ(op.x2, kMin + 199) << "x + 300 wraps";
            ++copies;
        }
    EXPECT_EQ(copies, 37);
}

}  // namespace
