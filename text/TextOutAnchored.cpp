/*
 * Places text around a point by an anchor code and draws it without a background. The corner is
 * worked out apart from the drawing, from the size the canvas measures with its current font.
 */
#include "text/TextOutAnchored.h"

#include "platform/base/PositionArithmetic.h"

TextCorner AnchoredCorner(int x, int y, int width, int height, std::int8_t anchor, int dx, int dy)
{
    // Shifting rounds down: 101 gives 50.
    const int halfW = width >> 1, halfH = height >> 1;
    switch (anchor) {
    case 1: return {WrapSub(x, width), WrapSub(y, height)};
    case 2: return {WrapSub(x, halfW), WrapSub(y, height)};
    case 3: return {x, WrapSub(y, height)};
    case 4: return {WrapSub(x, width), WrapSub(y, halfH)};
    case 5: return {WrapSub(x, halfW), WrapSub(y, halfH)};
    case 6: return {x, WrapSub(y, halfH)};
    case 7: return {WrapSub(x, width), y};
    case 8: return {WrapSub(x, halfW), y};
    // Only this code uses dx and dy, in place of the measured size.
    case 10: return {WrapSub(x, dx), WrapSub(y, dy)};
    default: return {x, y};
    }
}

void TextOutAnchored(TCanvas* canvas, int x, int y, const char* text, std::int8_t anchor, int dx, int dy)
{
    const int height = canvas->TextHeight(text);
    const int width = canvas->TextWidth(text);
    const TextCorner corner = AnchoredCorner(x, y, width, height, anchor, dx, dy);
    // Must outlive the TextOut call, as the brush's style is put back when it goes out of scope.
    const BrushStyleScope clear(canvas->Brush, bsClear);
    canvas->TextOut(corner.left, corner.top, text);
}
