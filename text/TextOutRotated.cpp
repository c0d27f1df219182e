#include "text/TextOutRotated.h"

#include "text/Degrees.h"

#include "platform/base/ExtendedReal.h"
#include "platform/base/PositionArithmetic.h"

#include <cmath>

TextCorner RotatedAnchorCorner(int x, int y, int width, int height, std::int8_t anchor, int dx, int dy)
{
    const int halfW = width >> 1, halfH = height >> 1;
    switch (anchor) {
    case 1: return {x, y};
    case 2: return {WrapSub(x, halfW), y};
    case 3: return {WrapSub(x, width), y};
    case 4: return {x, WrapSub(y, halfH)};
    case 5: return {WrapSub(x, halfW), WrapSub(y, halfH)};
    case 6: return {WrapSub(x, width), WrapSub(y, halfH)};
    case 7: return {x, WrapSub(y, height)};
    case 8: return {WrapSub(x, halfW), WrapSub(y, height)};
    case 9: return {WrapSub(x, width), WrapSub(y, height)};
    case 10: return {WrapSub(x, dx), WrapSub(y, dy)};
    default: return {dx, dy};
    }
}

TextCorner TurnCorner(int x, int y, TextCorner corner, int angle)
{
    // A banner frame turns hundreds of glyphs by one angle: its cosine and sine (rounded to
    // float) are kept.
    static int memoAngle = 0;
    static ExtendedReal memoC = ExtendedReal::FromInt(1), memoS;
    if (angle != memoAngle) {
        const double theta = DegreesToRadians(angle);
        memoC = ExtendedReal::FromDouble(static_cast<float>(std::cos(theta)));
        memoS = ExtendedReal::FromDouble(static_cast<float>(std::sin(theta)));
        memoAngle = angle;
    }
    const ExtendedReal c = memoC, s = memoS;
    const ExtendedReal u = ExtendedReal::FromInt(WrapSub(corner.left, x));
    const ExtendedReal v = ExtendedReal::FromInt(WrapSub(corner.top, y));
    // On a screen whose y axis points down, (u, v) turned counterclockwise by theta is
    // (u cos + v sin, -u sin + v cos), added to (x, y) in this order, each step rounded.
    const ExtendedReal turnedX = (ExtendedReal::FromInt(x) + u * c) + v * s;
    const ExtendedReal turnedY = (ExtendedReal::FromInt(y) - u * s) + v * c;
    return {turnedX.TruncateToInt(), turnedY.TruncateToInt()};
}

void TextOutRotated(TCanvas* canvas, int x, int y, const char* text, std::int8_t anchor, int angle, int dx, int dy)
{
    LOGFONT description;
    GetObject(canvas->Font.Handle(), sizeof(LOGFONT), &description);
    const int height = canvas->TextHeight(text);
    const int width = canvas->TextWidth(text);
    const TextCorner corner = RotatedAnchorCorner(x, y, width, height, anchor, dx, dy);

    const BrushStyleScope clear(canvas->Brush, bsClear);
    const TextCorner turned = TurnCorner(x, y, corner, angle);
    description.lfEscapement = WrapMul(angle, 10);
    canvas->Font.SetHandle(CreateFontIndirect(&description));
    canvas->TextOut(turned.left, turned.top, text);
}
