#include "text/TextOutRotated.h"

#include "text/Degrees.h"

#include "platform/base/ExtendedReal.h"
#include "platform/base/PositionArithmetic.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>

namespace {

using Wide = __int128;

// A float as a whole number of at most 24 bits times 2^exponent.
struct FloatParts {
    std::int64_t whole;
    int exponent;
};

FloatParts PartsOf(float value)
{
    int exponent = 0;
    const float fraction = std::frexp(value, &exponent);
    return {static_cast<std::int64_t>(std::ldexp(fraction, 24)), exponent - 24};
}

// An angle's cosine and sine rounded to float, as extended values and as whole numbers of
// 2^-scale.
struct Turn {
    ExtendedReal cosine, sine;
    FloatParts cosineParts, sineParts;
    int scale;
};

Turn TurnOf(int angle)
{
    const double theta = DegreesToRadians(angle);
    const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
    const FloatParts cp = PartsOf(c), sp = PartsOf(s);
    return {ExtendedReal::FromDouble(c), ExtendedReal::FromDouble(s), cp, sp, std::max(0, -std::min(cp.exponent, sp.exponent))};
}

// (a + p) + q truncated toward zero, all three in units of 2^-scale, when the extended
// arithmetic forms every term and sum exactly: each lies below 2^64 units, so its 64-bit
// significand holds it whole. Otherwise nothing, and the caller rounds step by step.
std::optional<int> ExactlyTruncated(Wide a, Wide p, Wide q, int scale)
{
    constexpr Wide kLimit = Wide(1) << 64;
    const auto holds = [](Wide v) { return v < kLimit && v > -kLimit; };
    const Wide first = a + p, sum = first + q;
    if (!(holds(a) && holds(p) && holds(q) && holds(first) && holds(sum)))
        return std::nullopt;
    const Wide whole = sum / (Wide(1) << scale);  // toward zero
    return whole < INT_MIN || whole > INT_MAX ? INT_MIN : static_cast<int>(whole);
}

Wide Units(int factor, FloatParts parts, int scale)
{
    return Wide(factor) * parts.whole * (Wide(1) << (scale + parts.exponent));
}

}  // namespace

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
    // A banner frame turns hundreds of glyphs by one angle: its cosine and sine are kept.
    static int memoAngle = 0;
    static Turn memo = TurnOf(0);
    if (angle != memoAngle) {
        memo = TurnOf(angle);
        memoAngle = angle;
    }
    const Turn& turn = memo;
    const int u = WrapSub(corner.left, x);
    const int v = WrapSub(corner.top, y);
    // On a screen whose y axis points down, (u, v) turned counterclockwise by theta is
    // (u cos + v sin, -u sin + v cos), added to (x, y) in this order, each step rounded to the
    // extended format. Mostly nothing needs rounding (small offsets, cosines and sines of few
    // bits), and whole numbers do it.
    if (turn.scale <= 64) {
        const Wide scaledX = Wide(x) * (Wide(1) << turn.scale), scaledY = Wide(y) * (Wide(1) << turn.scale);
        const std::optional<int> left = ExactlyTruncated(scaledX, Units(u, turn.cosineParts, turn.scale),
                                                         Units(v, turn.sineParts, turn.scale), turn.scale);
        const std::optional<int> top = ExactlyTruncated(scaledY, -Units(u, turn.sineParts, turn.scale),
                                                        Units(v, turn.cosineParts, turn.scale), turn.scale);
        if (left && top)
            return {*left, *top};
    }
    const ExtendedReal eu = ExtendedReal::FromInt(u), ev = ExtendedReal::FromInt(v);
    const ExtendedReal turnedX = (ExtendedReal::FromInt(x) + eu * turn.cosine) + ev * turn.sine;
    const ExtendedReal turnedY = (ExtendedReal::FromInt(y) - eu * turn.sine) + ev * turn.cosine;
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
