#pragma once
#include "platform/canvas/Canvas.h"
#include "text/TextOutRotated.h"

#include <cstdint>

// Draws text unturned, placed by where it lies as seen from (x, y), in reading order over a
// 3 x 3 grid:
//   1 above left   2 above          3 above right
//   4 left         5 centred        6 right
//   7 below left   8 below          9 below right
//   10: the point (dx, dy) from the box's top-left corner lies on (x, y);
//   anything else: drawn at (x, y), as 9.
// Code k here places the text as code 10 - k does for TextOutRotated. The canvas font is used
// as it is (a rotation it carries turns the text about the drawn corner); the brush style is
// put back.
void TextOutAnchored(TCanvas* canvas, int x, int y, const char* text, std::int8_t anchor, int dx, int dy);

// The top-left corner of the box for an anchor code; W/2 and H/2 round down.
TextCorner AnchoredCorner(int x, int y, int width, int height, std::int8_t anchor, int dx, int dy);
