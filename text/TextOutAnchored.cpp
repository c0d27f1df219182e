#include "text/TextOutAnchored.h"

TextCorner AnchoredCorner(int x, int y, int width, int height, std::int8_t anchor, int dx, int dy)
{
    const int halfW = width >> 1, halfH = height >> 1;
    switch (anchor) {
    case 1: return {x - width, y - height};
    case 2: return {x - halfW, y - height};
    case 3: return {x, y - height};
    case 4: return {x - width, y - halfH};
    case 5: return {x - halfW, y - halfH};
    case 6: return {x, y - halfH};
    case 7: return {x - width, y};
    case 8: return {x - halfW, y};
    case 10: return {x - dx, y - dy};
    default: return {x, y};
    }
}

void TextOutAnchored(TCanvas* canvas, int x, int y, const char* text, std::int8_t anchor, int dx, int dy)
{
    const int height = canvas->TextHeight(text);
    const int width = canvas->TextWidth(text);
    const TextCorner corner = AnchoredCorner(x, y, width, height, anchor, dx, dy);
    const TBrushStyle savedStyle = canvas->Brush.Style();
    canvas->Brush.SetStyle(bsClear);
    canvas->TextOut(corner.left, corner.top, text);
    canvas->Brush.SetStyle(savedStyle);
}
