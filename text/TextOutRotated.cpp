#include "text/TextOutRotated.h"

#include "text/Degrees.h"

#include "platform/base/ExtendedReal.h"
#include "platform/base/PositionArithmetic.h"

#include <algorithm>
#include <bit>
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
    Wide cosineUnits, sineUnits;
    int scale;
};

Turn TurnOf(int angle)
{
    const double theta = DegreesToRadians(angle);
    const float c = static_cast<float>(std::cos(theta)), s = static_cast<float>(std::sin(theta));
    const FloatParts cp = PartsOf(c), sp = PartsOf(s);
    const int scale = std::max(0, -std::min(cp.exponent, sp.exponent));
    if (scale > 64)  // a float cosine or sine of 2^-64 or less: only the step-by-step way
        return {ExtendedReal::FromDouble(c), ExtendedReal::FromDouble(s), 0, 0, scale};
    return {ExtendedReal::FromDouble(c), ExtendedReal::FromDouble(s), Wide(cp.whole) * (Wide(1) << (scale + cp.exponent)),
            Wide(sp.whole) * (Wide(1) << (scale + sp.exponent)), scale};
}

Wide Magnitude(Wide value) { return value < 0 ? -value : value; }

int BitLength(Wide magnitude)
{
    const std::uint64_t high = static_cast<std::uint64_t>(magnitude >> 64), low = static_cast<std::uint64_t>(magnitude);
    return high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(low);
}

// (a + p) + q truncated toward zero as the extended arithmetic forms it, all three whole numbers
// of 2^-scale (a the position, p and q products of an offset and a float, each exact in the
// extended format). The exact sum is formed here; the extended format rounds a + p and then the
// sum to 64 bits, each step off by less than a unit in its last place, which is nothing for a
// value of at most 64 bits. When the exact sum lies farther than both steps together from every
// whole number, the rounded sum truncates to the same one. Otherwise nothing, and the caller
// rounds step by step.
std::optional<int> TruncatedWhenCertain(Wide a, Wide p, Wide q, int scale)
{
    const Wide first = a + p, sum = first + q;
    const int firstBits = BitLength(Magnitude(first)), sumBits = BitLength(Magnitude(sum));
    Wide error = 0;
    if (firstBits > 64)
        error += Wide(1) << (firstBits - 64);
    if (firstBits > 64 || sumBits > 64)
        error += Wide(1) << std::max(0, sumBits + 1 - 64);  // first may have grown the sum a bit
    const Wide unit = Wide(1) << scale;
    const Wide magnitude = Magnitude(sum), fraction = magnitude & (unit - 1);
    if (error > 0 && (fraction <= error || unit - fraction <= error))
        return std::nullopt;
    const Wide whole = sum < 0 ? -(magnitude >> scale) : magnitude >> scale;
    return whole < INT_MIN || whole > INT_MAX ? INT_MIN : static_cast<int>(whole);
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
    // extended format. Whole numbers settle nearly every corner; only one that lies within a
    // rounding of a whole number takes the step-by-step way.
    // Positions and offsets below 2^20 and a scale up to 32 keep every term and sum below 2^54
    // units: 64-bit integers hold them, and the extended format rounds none of them.
    constexpr int kSmall = 1 << 20;
    const auto small = [](int value) { return value > -kSmall && value < kSmall; };
    if (turn.scale <= 32 && small(x) && small(y) && small(u) && small(v)) {
        const int scale = turn.scale;
        const auto truncated = [scale](std::int64_t sum) {
            return static_cast<int>(sum < 0 ? -((-sum) >> scale) : sum >> scale);
        };
        const std::int64_t cu = static_cast<std::int64_t>(turn.cosineUnits), su = static_cast<std::int64_t>(turn.sineUnits);
        return {truncated(x * (std::int64_t{1} << turn.scale) + u * cu + v * su),
                truncated(y * (std::int64_t{1} << turn.scale) - u * su + v * cu)};
    }
    if (turn.scale <= 64) {
        const Wide one = Wide(1) << turn.scale;
        const Wide scaledX = x * one, scaledY = y * one;
        const std::optional<int> left = TruncatedWhenCertain(scaledX, u * turn.cosineUnits, v * turn.sineUnits, turn.scale);
        const std::optional<int> top = TruncatedWhenCertain(scaledY, -(u * turn.sineUnits), v * turn.cosineUnits, turn.scale);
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
