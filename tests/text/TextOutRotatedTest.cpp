#include <cstring>
#include "text/TextOutRotated.h"

#include "text/Degrees.h"

#include "platform/base/PositionArithmetic.h"

#include "support/Raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

struct TurnCase {
    int anchor, angle, dx, dy;
    int x, y;  // expected corner for a 101 x 21 box anchored at (300, 300)
};

// The corner where the unrotated box is drawn, for W = 101, H = 21 at (300, 300). The
// constant below pi makes 90° land one pixel short and 360° differ from 0° for every code
// whose corner lies left of the anchor.
const TurnCase kTurnCases[] = {
    {1, 0, 0, 0, 300, 300},   {5, 0, 0, 0, 250, 290},   {9, 0, 0, 0, 199, 279},
    {2, 0, 0, 0, 250, 300},   {3, 0, 0, 0, 199, 300},   {4, 0, 0, 0, 300, 290},
    {6, 0, 0, 0, 199, 290},   {7, 0, 0, 0, 300, 279},   {8, 0, 0, 0, 250, 279},
    {5, 90, 0, 0, 289, 349},  {9, 90, 0, 0, 278, 400},  {5, 180, 0, 0, 349, 310},
    {5, 270, 0, 0, 310, 250}, {5, -90, 0, 0, 309, 249},
    {1, 360, 0, 0, 300, 300}, {2, 360, 0, 0, 250, 299}, {3, 360, 0, 0, 199, 299},
    {4, 360, 0, 0, 300, 290}, {5, 360, 0, 0, 250, 289}, {6, 360, 0, 0, 199, 289},
    {7, 360, 0, 0, 300, 279}, {8, 360, 0, 0, 250, 278}, {9, 360, 0, 0, 199, 278},
    {1, 45, 0, 0, 300, 300},  {1, 90, 0, 0, 300, 300},  {1, -270, 0, 0, 300, 300},
    {1, 725, 0, 0, 300, 300},
    {10, 0, 0, 0, 300, 300},  {10, 0, 50, 10, 250, 290}, {10, 90, 50, 10, 289, 349},
    // Codes outside 1..10: (dx, dy) is the corner itself, turned about (x, y).
    {0, 0, 17, 23, 17, 23},   {11, 0, 17, 23, 17, 23},  {-1, 0, 17, 23, 17, 23},
    {127, 0, 17, 23, 17, 23}, {0, 90, 17, 23, 22, 582},
    // A hundred turns: the constant's shortfall from pi adds up to a sine of about -1.18e-7,
    // which moves a corner ten million pixels out by one pixel.
    {0, 36000, 10000300, 300, 10000300, 301},
};

TEST(TextOutRotatedGeometry, CornerForEachAnchorAndAngle)
{
    for (const TurnCase& c : kTurnCases) {
        TextCorner corner = RotatedAnchorCorner(300, 300, 101, 21, std::int8_t(c.anchor), c.dx, c.dy);
        TextCorner turned = TurnCorner(300, 300, corner, c.angle);
        EXPECT_EQ(turned.left, c.x) << "code " << c.anchor << " angle " << c.angle;
        EXPECT_EQ(turned.top, c.y) << "code " << c.anchor << " angle " << c.angle;
    }
}

// TurnCorner rounds the double cosine and sine of each angle to float. For every whole angle
// of ten turns either way, the double lies more than an ulp from where the float rounding
// changes, so any C library whose sine and cosine are within an ulp (glibc's on amd64 and arm64)
// gives the same floats, and the turned corners are the same on every machine.
TEST(TextOutRotatedGeometry, EveryAnglesFloatsHoldWhicheverLibraryWorksOutTheSine)
{
    for (int angle = -3600; angle <= 3600; ++angle) {
        const double theta = DegreesToRadians(angle);
        for (double value : {std::cos(theta), std::sin(theta)}) {
            const float rounded = static_cast<float>(value);
            EXPECT_EQ(static_cast<float>(std::nextafter(value, 2.0)), rounded) << angle << " degrees";
            EXPECT_EQ(static_cast<float>(std::nextafter(value, -2.0)), rounded) << angle << " degrees";
        }
    }
}

// On an x87 machine (amd64) every turned corner is the one long double arithmetic gives, both
// where whole numbers form it exactly and where each step must be rounded (large offsets, and
// the cosines and sines of many bits near 90 and 180 degrees).
TEST(TextOutRotatedGeometry, TurnedCornersAreThoseOfTheX87Arithmetic)
{
    if (std::numeric_limits<long double>::digits != 64)
        GTEST_SKIP() << "this machine's long double is not the x87 format";
    std::mt19937 random(20240607);
    auto anyInt = [&random] {
        const int bits = 1 + int(random() % 32);
        const std::uint32_t magnitude = static_cast<std::uint32_t>(random()) >> (32 - bits);
        return static_cast<int>(random() % 2 ? magnitude : 0u - magnitude);
    };
    for (int angle = -400; angle <= 400; ++angle) {
        const double theta = DegreesToRadians(angle);
        const long double c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
        for (int i = 0; i < 300; ++i) {
            const int x = anyInt(), y = anyInt(), left = anyInt(), top = anyInt();
            const long double u = static_cast<int>(static_cast<std::uint32_t>(left) - static_cast<std::uint32_t>(x));
            const long double v = static_cast<int>(static_cast<std::uint32_t>(top) - static_cast<std::uint32_t>(y));
            const TextCorner turned = TurnCorner(x, y, TextCorner{left, top}, angle);
            ASSERT_EQ(turned.left, TruncateToInt((static_cast<long double>(x) + u * c) + v * s))
                << x << "," << y << " " << left << "," << top << " angle " << angle;
            ASSERT_EQ(turned.top, TruncateToInt((static_cast<long double>(y) - u * s) + v * c))
                << x << "," << y << " " << left << "," << top << " angle " << angle;
        }
    }
}

TEST(TextOutRotatedGeometry, OddWidthsHalveDownward)
{
    TextCorner corner = RotatedAnchorCorner(0, 0, 101, 21, 5, 0, 0);
    EXPECT_EQ(corner.left, -50);
    EXPECT_EQ(corner.top, -10);
}

TEST(TextOutRotated, StoresEscapementKeepsOtherFieldsAndRestoresBrush)
{
    for (TBrushStyle style : {bsSolid, bsClear}) {
        for (int angle : {0, 90, -90, 360, 725}) {
            WhiteCanvas w(200, 200);
            w.canvas.Font.SetName("Arial");
            w.canvas.Font.SetHeight(-15);
            w.canvas.Font.SetStyle(fsBold);
            w.canvas.Brush.SetStyle(style);
            LOGFONT before;
            GetObject(w.canvas.Font.Handle(), sizeof before, &before);

            TextOutRotated(&w.canvas, 100, 100, "A", 5, angle, 0, 0);

            LOGFONT after;
            GetObject(w.canvas.Font.Handle(), sizeof after, &after);
            EXPECT_EQ(after.lfEscapement, angle * 10);
            after.lfEscapement = before.lfEscapement;
            EXPECT_EQ(0, std::memcmp(&before, &after, sizeof before)) << "only the escapement changes";
            EXPECT_EQ(w.canvas.Brush.Style(), style);
        }
    }
}

TEST(TextOutRotatedRaster, InkStaysInsideTheTurnedBox)
{
    struct Case {
        const char* name;
        int angle;
        // The turned box of a W x H text anchored by its top-left corner at (60, 80).
        InkBox (*box)(int w, int h);
    };
    const Case cases[] = {
        {"unturned", 0, [](int w, int h) { return InkBox{60, 80, 60 + w, 80 + h}; }},
        // Counterclockwise on screen: the text reads upward, its top edge on the left.
        {"a quarter turn", 90, [](int w, int h) { return InkBox{60, 80 - w, 60 + h, 80 + 1}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WhiteCanvas w(200, 200);
        w.canvas.Font.SetName("Arial");
        w.canvas.Font.SetHeight(-16);
        w.canvas.Font.SetColor(clRed);
        int width = w.canvas.TextWidth("SHOW ME"), height = w.canvas.TextHeight("SHOW ME");
        TextOutRotated(&w.canvas, 60, 80, "SHOW ME", 1, c.angle, 0, 0);

        InkBox expected = c.box(width, height);
        InkBox ink = InkBounds(w.canvas, 0, 0, 200, 200);
        ASSERT_FALSE(ink.Empty()) << "angle " << c.angle;
        EXPECT_GE(ink.left, expected.left - 1) << "angle " << c.angle;
        EXPECT_GE(ink.top, expected.top - 1) << "angle " << c.angle;
        EXPECT_LE(ink.right, expected.right + 1) << "angle " << c.angle;
        EXPECT_LE(ink.bottom, expected.bottom + 1) << "angle " << c.angle;
        // The ink fills most of the box's long side, so a wrong direction cannot pass.
        int inkLong = c.angle == 0 ? ink.right - ink.left : ink.bottom - ink.top;
        EXPECT_GT(inkLong, width * 3 / 4) << "angle " << c.angle;
    }
}

}  // namespace
