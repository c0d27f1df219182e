#pragma once
#include "platform/canvas/Canvas.h"

#include <cstdint>

// Draws text turned by `angle` whole degrees (counterclockwise on screen, never reduced)
// about the anchor point (x, y). The anchor code names the point of the unrotated box that
// sits on the anchor, in reading order over the box's 3 x 3 grid:
//   1 top-left      2 top middle     3 top-right
//   4 left middle   5 centre         6 right middle
//   7 bottom-left   8 bottom middle  9 bottom-right
//   10: the point (dx, dy) from the box's top-left corner;
//   anything else: (dx, dy) is the corner itself, in canvas coordinates, turned about (x, y).
// The canvas font is left carrying the rotation: later text on this canvas comes out turned
// until the font is replaced. The brush style is put back.
void TextOutRotated(TCanvas* canvas, int x, int y, const char* text, std::int8_t anchor, int angle, int dx, int dy);

struct TextCorner {
    int left, top;
};

// The top-left corner of the unrotated box for an anchor code; W/2 and H/2 round down.
TextCorner RotatedAnchorCorner(int x, int y, int width, int height, std::int8_t anchor, int dx, int dy);

// Where the corner lands when the box is turned by `angle` degrees about (x, y): the angle in
// radians is angle * 3.141592653 * (1/180) in extended precision rounded to double, its cosine
// and sine are rounded to float, the turned corner is formed in extended precision (the x87
// format's, the same on every machine: platform/base/ExtendedReal.h) and truncated toward zero.
TextCorner TurnCorner(int x, int y, TextCorner corner, int angle);
