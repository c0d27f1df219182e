/*
 * Checks where text lands around an anchor point, first as plain arithmetic on AnchoredCorner and
 * then as ink drawn on a canvas. The geometry cases need no font, while the raster case measures
 * its text first and derives its bounds from that, so it does not depend on the exact size of the
 * font.
 */
#include "text/TextOutAnchored.h"

#include "support/Raster.h"

#include <gtest/gtest.h>

namespace {

// Code 1 subtracts the whole box: 300 - 101 = 199 and 300 - 21 = 279. Code 5 subtracts halves
// rounded down, 50 and 10, giving (250, 290). Codes outside 1 to 10 leave the corner on the point.
TEST(TextOutAnchoredGeometry, CornerForEachAnchorCode)
{
    struct Case {
        const char* name;
        int anchor, dx, dy, left, top;
    };
    // W = 101, H = 21 at (300, 300): where the text lies as seen from the point.
    const Case cases[] = {
        {"1 above left", 1, 0, 0, 199, 279},
        {"2 above", 2, 0, 0, 250, 279},
        {"3 above right", 3, 0, 0, 300, 279},
        {"4 left", 4, 0, 0, 199, 290},
        {"5 centred", 5, 0, 0, 250, 290},
        {"6 right", 6, 0, 0, 300, 290},
        {"7 below left", 7, 0, 0, 199, 300},
        {"8 below", 8, 0, 0, 250, 300},
        {"9 below right", 9, 0, 0, 300, 300},
        {"0 as 9", 0, 0, 0, 300, 300},
        {"11 as 9", 11, 0, 0, 300, 300},
        {"127 as 9", 127, 0, 0, 300, 300},
        {"-1 as 9", -1, 0, 0, 300, 300},
        {"10 with an offset", 10, 50, 10, 250, 290},
        {"10 without an offset", 10, 0, 0, 300, 300},
        {"offsets count for code 10 only", 0, 50, 10, 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextCorner corner = AnchoredCorner(300, 300, 101, 21, std::int8_t(c.anchor), c.dx, c.dy);
        EXPECT_EQ(corner.left, c.left) << "code " << c.anchor;
        EXPECT_EQ(corner.top, c.top) << "code " << c.anchor;
    }
}

// The two functions number opposite sides: code 1 here and code 9 there both put the corner at
// (199, 279), and 5 pairs with itself. The corners are compared before any turn, which is why zero
// degrees is enough.
TEST(TextOutAnchoredGeometry, CodeKPlacesAsTextOutRotatedCodeTenMinusKAtZeroDegrees)
{
    for (int k = 1; k <= 9; ++k) {
        TextCorner anchored = AnchoredCorner(300, 300, 101, 21, std::int8_t(k), 0, 0);
        TextCorner rotated = RotatedAnchorCorner(300, 300, 101, 21, std::int8_t(10 - k), 0, 0);
        EXPECT_EQ(anchored.left, rotated.left) << k;
        EXPECT_EQ(anchored.top, rotated.top) << k;
    }
}

TEST(TextOutAnchored, RestoresTheBrushAndLeavesTheFontAsItWas)
{
    // Both styles are needed: with bsClear alone, a brush left clear after drawing would go
    // unnoticed.
    for (TBrushStyle style : {bsSolid, bsClear}) {
        WhiteCanvas w(100, 100);
        w.canvas.Brush.SetStyle(style);
        HFONT before = w.canvas.Font.Handle();
        TextOutAnchored(&w.canvas, 50, 50, "A", 5, 0, 0);
        EXPECT_EQ(w.canvas.Brush.Style(), style);
        EXPECT_EQ(w.canvas.Font.Handle(), before);
    }
}

TEST(TextOutAnchoredRaster, CentredUprightOrTurnedByTheRotationTheFontCarries)
{
    WhiteCanvas w(300, 300);
    w.canvas.Font.SetName("Arial");
    w.canvas.Font.SetHeight(-16);
    // Measured while the font is still upright; both halves of the test use these sizes.
    const int width = w.canvas.TextWidth("SHOW ME"), height = w.canvas.TextHeight("SHOW ME");

    // Upright and transparent: the ink sits in the box centred on (150, 150).
    w.image.fill(Qt::white);
    TextOutAnchored(&w.canvas, 150, 150, "SHOW ME", 5, 0, 0);
    InkBox upright = InkBounds(w.canvas, 0, 0, 300, 300);
    // One pixel of slack on each side allows for ink at the edge of the measured box.
    EXPECT_GE(upright.left, 150 - width / 2 - 1);
    EXPECT_LE(upright.right, 150 - width / 2 + width + 1);
    EXPECT_GE(upright.top, 150 - height / 2 - 1);
    EXPECT_LE(upright.bottom, 150 - height / 2 + height + 1);

    // A 90° rotation left on the font turns the text about its drawn corner: it rises from
    // (150 - W/2, 150 - H/2) instead of lying across the point.
    TextOutRotated(&w.canvas, 10, 10, "x", 1, 90, 0, 0);
    // Wipes the "x", which was drawn only to leave its rotation on the font; its ink would
    // otherwise widen the bounds.
    w.image.fill(Qt::white);
    TextOutAnchored(&w.canvas, 150, 150, "SHOW ME", 5, 0, 0);
    InkBox turned = InkBounds(w.canvas, 0, 0, 300, 300);
    const int cornerX = 150 - width / 2, cornerY = 150 - height / 2;
    // Turned, the text's height runs to the right of the corner and its width runs upward.
    EXPECT_GE(turned.left, cornerX - 1);
    EXPECT_LE(turned.right, cornerX + height + 1);
    EXPECT_LE(turned.bottom, cornerY + 2);
    // Ink must climb more than three quarters of the text's width above the corner, which text
    // lying flat could not do.
    EXPECT_LT(turned.top, cornerY - width * 3 / 4);
}

}  // namespace
