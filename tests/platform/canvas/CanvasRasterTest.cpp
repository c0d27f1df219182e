/*
 * Checks pixel by pixel what canvas drawing leaves on a small white picture: lines, rectangles,
 * copies, text boxes and the area reported as changed. Each test sets the pen, brush or font it
 * needs, draws, and compares either pixels read back through the canvas or the whole QImage
 * beneath it with an independently worked expectation. Ranges are half-open: a line's end point
 * and a rectangle's right and bottom edges stay uninked, so a line from x = 2 to x = 12 inks 10
 * pixels.
 */
#include "platform/canvas/Canvas.h"

#include "support/Raster.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

TEST(CanvasRaster, LineToExcludesItsEndPointAndMovesThePen)
{
    struct Case {
        const char* name;
        int x0, y0, x1, y1, pixels;
    };
    // A line inks as many pixels as the longer of its two distances: from (12, 9) to (2, 3) these
    // are 10 and 6, so 10 pixels.
    const Case cases[] = {
        {"horizontal", 2, 5, 12, 5, 10},
        {"vertical", 7, 1, 7, 9, 8},
        {"diagonal", 1, 1, 6, 6, 5},
        {"backwards, x-major", 12, 9, 2, 3, 10},
        {"zero length: nothing", 4, 4, 4, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WhiteCanvas w(20, 20);
        w.canvas.Pen.SetColor(clBlack);
        w.canvas.MoveTo(c.x0, c.y0);
        w.canvas.LineTo(c.x1, c.y1);
        EXPECT_EQ(CountPixels(w.canvas, 0, 0, 20, 20, clBlack), c.pixels);
        EXPECT_EQ(w.canvas.Pixel(c.x1, c.y1), clWhite) << "end point excluded";
        // With zero length the start is also the excluded end point, so it has to stay white.
        if (c.pixels > 0) {
            EXPECT_EQ(w.canvas.Pixel(c.x0, c.y0), clBlack) << "start point included";
        }
    }
    // The pen stays at the end point: a second segment continues from there.
    WhiteCanvas w(20, 20);
    w.canvas.MoveTo(0, 0);
    w.canvas.LineTo(5, 0);
    w.canvas.LineTo(5, 5);
    // (5, 0) was left out by the first segment and is inked as the start of the second, so joined
    // segments leave no gap and only the last end point stays white.
    EXPECT_EQ(w.canvas.Pixel(5, 0), clBlack);
    EXPECT_EQ(w.canvas.Pixel(5, 4), clBlack);
    EXPECT_EQ(w.canvas.Pixel(5, 5), clWhite);
}

// The classic line walk, one step at a time with its error term: every pixel from the start,
// the end point excluded.
std::vector<std::pair<int, int>> WalkedLine(int x0, int y0, int x1, int y1)
{
    std::vector<std::pair<int, int>> pixels;
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // dy is kept negative, so one error term serves both axes. From (0, 0) to (3, 1), dx = 3, dy =
    // -1 and err starts at 2; the walk gives (0, 0), (1, 0), (2, 1) and stops on reaching (3, 1).
    // Equal ends give an empty list.
    int err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        pixels.push_back({x0, y0});
        // Both tests use the error from before the step; a value renewed in between would change
        // which steps go diagonally.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    return pixels;
}

TEST(CanvasRaster, LinesDrawTheWalkedPixelsThatLieOnTheSurfaceWhereverTheyStartAndEnd)
{
    // Ends inside, outside, across corners, in all eight directions, steep and shallow.
    std::vector<std::array<int, 4>> lines;
    // The surface is 20 by 15, so x = 19 is the last column and y = 15 the first row below it. The
    // lists combine to 8 * 5 * 8 * 4 = 1280 lines, some of which miss the surface completely.
    const int ends[] = {-37, -5, 0, 3, 11, 19, 24, 60};
    for (int x0 : ends)
        for (int y0 : {-9, 0, 7, 15, 44})
            for (int x1 : ends)
                for (int y1 : {-23, 2, 14, 31})
                    lines.push_back({x0, y0, x1, y1});
    for (const auto& [x0, y0, x1, y1] : lines) {
        WhiteCanvas w(20, 15);
        w.canvas.MoveTo(x0, y0);
        w.canvas.LineTo(x1, y1);
        // The reference walks from the true start even when that lies outside, and only then drops
        // pixels. Cutting the line to the surface first and walking between the cut points would
        // restart the error term and could shift pixels inside. QImage equality also needs the
        // same size and format.
        QImage expected(20, 15, QImage::Format_RGB32);
        expected.fill(Qt::white);
        for (auto [x, y] : WalkedLine(x0, y0, x1, y1))
            if (x >= 0 && y >= 0 && x < 20 && y < 15)
                expected.setPixel(x, y, qRgb(0, 0, 0));
        ASSERT_TRUE(w.image == expected) << x0 << "," << y0 << " to " << x1 << "," << y1;
    }
}

TEST(CanvasRaster, RectangleFillsWithBrushAndOutlinesWithPenExcludingRightAndBottom)
{
    WhiteCanvas w(12, 12);
    w.canvas.Brush.SetColor(clRed);
    w.canvas.Pen.SetColor(clBlack);
    w.canvas.Rectangle(2, 3, 8, 9);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // Right 8 and bottom 9 are excluded, so the outline lies on columns 2 and 7 and rows 3
            // and 8, around a red interior of 4 by 4.
            bool inside = x >= 2 && x < 8 && y >= 3 && y < 9;
            bool border = inside && (x == 2 || x == 7 || y == 3 || y == 8);
            TColor expected = !inside ? clWhite : border ? clBlack : clRed;
            ASSERT_EQ(w.canvas.Pixel(x, y), expected) << x << "," << y;
        }
    }
}

TEST(CanvasRaster, CopyRectCopiesUnscaledAndPixelsReadPureWhiteAsFFFFFF)
{
    WhiteCanvas source(10, 10), target(30, 30);
    source.canvas.SetPixel(0, 0, clBlue);
    source.canvas.SetPixel(9, 9, clRed);
    target.canvas.CopyRect(Rect(15, 5, 25, 15), source.canvas, Rect(0, 0, 10, 10));
    // Source (9, 9) lands at (15 + 9, 5 + 9) = (24, 14), the last pixel of the target rectangle;
    // (14, 5) and (25, 15) lie just outside it.
    EXPECT_EQ(target.canvas.Pixel(15, 5), clBlue);
    EXPECT_EQ(target.canvas.Pixel(24, 14), clRed);
    EXPECT_EQ(target.canvas.Pixel(14, 5), 0x00FFFFFFu);
    EXPECT_EQ(target.canvas.Pixel(25, 15), 0x00FFFFFFu);
    EXPECT_EQ(CountPixels(target.canvas, 0, 0, 30, 30, clWhite), 30 * 30 - 2);
    // Reading off the surface yields clInvalid, not a colour; row 30 is the first past the end.
    EXPECT_EQ(target.canvas.Pixel(-1, 0), clInvalid);
    EXPECT_EQ(target.canvas.Pixel(0, 30), clInvalid);
}

TEST(CanvasRaster, SolidBrushFillsTheTextBoxAndClearBrushDoesNot)
{
    for (TBrushStyle style : {bsSolid, bsClear}) {
        WhiteCanvas w(100, 40);
        // On black, the brush's white shows up wherever it fills the box. The colour is set after
        // the style, so the clear case also relies on SetColor leaving the style clear.
        w.image.fill(Qt::black);
        w.canvas.Font.SetName("Arial");
        w.canvas.Font.SetHeight(-16);
        w.canvas.Brush.SetStyle(style);
        w.canvas.Brush.SetColor(clWhite);
        int width = w.canvas.TextWidth("i"), height = w.canvas.TextHeight("i");
        w.canvas.TextOut(10, 5, "i");
        int whites = CountPixels(w.canvas, 10, 5, 10 + width, 5 + height, clWhite);
        if (style == bsSolid)
            EXPECT_GT(whites, width * height / 2);
        else
            EXPECT_EQ(whites, 0);
    }
}

// A recording reads back only the area the canvas says drawing changed: every pixel that
// changed must lie in it, whatever drew it and wherever (the whole picture compared before and
// after is the reference).
TEST(CanvasRaster, TheChangedAreaHoldsEveryPixelDrawingChanged)
{
    struct Case {
        const char* name;
        std::function<void(TCanvas& canvas, TCanvas& other)> draw;
    };
    const Case cases[] = {
        {"text", [](TCanvas& c, TCanvas&) { c.TextOut(20, 10, "SHOW"); }},
        {"text with a solid box", [](TCanvas& c, TCanvas&) { c.Brush.SetColor(clBlue), c.TextOut(30, 30, "A"); }},
        {"turned text", [](TCanvas& c, TCanvas&) {
             LOGFONT lf;
             GetObject(c.Font.Handle(), sizeof lf, &lf);
             // Escapement counts tenths of a degree counterclockwise, so 1350 is 135°: the text
             // runs up and to the left of its anchor, where an area taken from the unturned box
             // would miss it.
             lf.lfEscapement = 1350;
             c.Font.SetHandle(CreateFontIndirect(&lf));
             c.TextOut(60, 40, "SHOW ME");
         }},
        {"text cut by the edges", [](TCanvas& c, TCanvas&) { c.TextOut(-8, 70, "SHOW ME"); }},
        {"a line backwards and upwards", [](TCanvas& c, TCanvas&) { c.MoveTo(90, 70), c.LineTo(12, 3); }},
        {"a line from far outside", [](TCanvas& c, TCanvas&) { c.MoveTo(-500, 40), c.LineTo(50, 41); }},
        {"a rectangle", [](TCanvas& c, TCanvas&) { c.Rectangle(5, 6, 25, 16); }},
        {"a rectangle cut by the edges", [](TCanvas& c, TCanvas&) { c.Rectangle(90, -5, 130, 50); }},
        {"a copy", [](TCanvas& c, TCanvas& other) { c.CopyRect(Rect(40, 20, 60, 40), other, Rect(0, 0, 20, 20)); }},
        {"a scaled copy", [](TCanvas& c, TCanvas& other) { c.CopyRect(Rect(10, 50, 50, 70), other, Rect(0, 0, 20, 20)); }},
        {"a pixel", [](TCanvas& c, TCanvas&) { c.SetPixel(99, 79, clRed); }},
        {"a clearing", [](TCanvas& c, TCanvas&) { c.Clear(clBlue); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WhiteCanvas w(100, 80), other(20, 20);
        other.image.fill(Qt::red);
        w.canvas.Font.SetName("Arial");
        w.canvas.Font.SetHeight(-20);
        w.canvas.Pen.SetColor(clBlack);
        // Taking the area also empties it, which drops whatever was recorded before the drawing
        // under test.
        w.canvas.TakeChangedArea();
        const QImage before = w.image.copy();
        c.draw(w.canvas, other.canvas);
        const TRect area = w.canvas.TakeChangedArea();
        int changed = 0, outside = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                if (w.image.pixel(x, y) == before.pixel(x, y))
                    continue;
                ++changed;
                // Right and Bottom are exclusive: the pixel at (99, 79) needs an area reaching 100
                // and 80. The area may be larger than the change, since only changed pixels
                // outside it count.
                outside += x < area.Left || x >= area.Right || y < area.Top || y >= area.Bottom;
            }
        // Without a changed pixel the next check would pass whatever the area was.
        EXPECT_GT(changed, 0);
        EXPECT_EQ(outside, 0);
        EXPECT_TRUE(IsEmpty(w.canvas.TakeChangedArea())) << "taking the area starts afresh";
    }
}

}  // namespace
