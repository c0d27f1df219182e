/*
 * Draws on small in-memory canvases and reads single pixels back, fixing the edge rules that
 * drawing code depends on: which end of a line or side of a rectangle is left out, where a copy
 * lands, and when text fills its background. Each case starts on a fresh canvas of known colour,
 * so any other colour found there was put there by the call under test.
 */
#include "platform/Canvas.h"

#include "support/Raster.h"

#include <gtest/gtest.h>

namespace {

TEST(CanvasRaster, LineToExcludesItsEndPointAndMovesThePen)
{
    struct Case {
        int x0, y0, x1, y1, pixels;
    };
    // The pixel count is the larger of the two distances. From (12, 9) to (2, 3) these are 10 and
    // 6, so 10 pixels are drawn.
    const Case cases[] = {
        {2, 5, 12, 5, 10},  // horizontal
        {7, 1, 7, 9, 8},    // vertical
        {1, 1, 6, 6, 5},    // diagonal
        {12, 9, 2, 3, 10},  // backwards, x-major
        {4, 4, 4, 4, 0},    // a zero-length line draws nothing
    };
    for (const Case& c : cases) {
        WhiteCanvas w(20, 20);
        w.canvas.Pen.SetColor(clBlack);
        w.canvas.MoveTo(c.x0, c.y0);
        w.canvas.LineTo(c.x1, c.y1);
        EXPECT_EQ(CountPixels(w.canvas, 0, 0, 20, 20, clBlack), c.pixels);
        EXPECT_EQ(w.canvas.Pixel(c.x1, c.y1), clWhite) << "end point excluded";
        // In a zero-length line the start is also the excluded end, so it stays white and must not
        // be checked for black.
        if (c.pixels > 0) {
            EXPECT_EQ(w.canvas.Pixel(c.x0, c.y0), clBlack) << "start point included";
        }
    }
    // The pen stays at the end point: a second segment continues from there.
    WhiteCanvas w(20, 20);
    w.canvas.MoveTo(0, 0);
    w.canvas.LineTo(5, 0);
    w.canvas.LineTo(5, 5);
    // The first segment leaves out (5, 0), so black here can only come from the second segment
    // starting at that point.
    EXPECT_EQ(w.canvas.Pixel(5, 0), clBlack);
    EXPECT_EQ(w.canvas.Pixel(5, 4), clBlack);
    EXPECT_EQ(w.canvas.Pixel(5, 5), clWhite);
}

TEST(CanvasRaster, RectangleFillsWithBrushAndOutlinesWithPenExcludingRightAndBottom)
{
    WhiteCanvas w(12, 12);
    w.canvas.Brush.SetColor(clRed);
    w.canvas.Pen.SetColor(clBlack);
    w.canvas.Rectangle(2, 3, 8, 9);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            // The right and bottom coordinates are exclusive: (2, 3, 8, 9) covers x from 2 to 7
            // and y from 3 to 8, with the outline drawn inside those 6 x 6 pixels.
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
    // The two marked corners show the offset: (0, 0) lands on (15, 5) and (9, 9) on (24, 14). The
    // count of 898 whites below rules out any other change.
    target.canvas.CopyRect(Rect(15, 5, 25, 15), source.canvas, Rect(0, 0, 10, 10));
    EXPECT_EQ(target.canvas.Pixel(15, 5), clBlue);
    EXPECT_EQ(target.canvas.Pixel(24, 14), clRed);
    EXPECT_EQ(target.canvas.Pixel(14, 5), 0x00FFFFFFu);
    EXPECT_EQ(target.canvas.Pixel(25, 15), 0x00FFFFFFu);
    EXPECT_EQ(CountPixels(target.canvas, 0, 0, 30, 30, clWhite), 30 * 30 - 2);
    EXPECT_EQ(target.canvas.Pixel(-1, 0), clInvalid);
    EXPECT_EQ(target.canvas.Pixel(0, 30), clInvalid);
}

TEST(CanvasRaster, SolidBrushFillsTheTextBoxAndClearBrushDoesNot)
{
    for (TBrushStyle style : {bsSolid, bsClear}) {
        WhiteCanvas w(100, 40);
        w.image.fill(Qt::black);
        w.canvas.Font.SetName("Arial");
        w.canvas.Font.SetHeight(-16);
        w.canvas.Brush.SetStyle(style);
        // The colour is set after the style, so the clear case also fails if choosing a colour
        // turns the brush solid.
        w.canvas.Brush.SetColor(clWhite);
        int width = w.canvas.TextWidth("i"), height = w.canvas.TextHeight("i");
        w.canvas.TextOut(10, 5, "i");
        // The letter is narrow and leaves most of its box bare, so on a black image more than half
        // the box turns white only if the brush filled it.
        int whites = CountPixels(w.canvas, 10, 5, 10 + width, 5 + height, clWhite);
        if (style == bsSolid)
            EXPECT_GT(whites, width * height / 2);
        else
            EXPECT_EQ(whites, 0);
    }
}

}  // namespace
