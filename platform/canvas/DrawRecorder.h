#pragma once
#include "platform/canvas/Brush.h"
#include "platform/base/Colors.h"

#include <string>
#include <vector>

class TCanvas;

// One thing the canvas layer or the application services were asked to do, as a listener
// sees it. Positions are canvas pixels; rectangles exclude their right and bottom edges.
struct DrawOp {
    enum Kind {
        TextOut,          // text at (x, y): the corner of its unrotated box
        LineTo,           // a line from (x, y) to (x2, y2), the end point excluded
        Rectangle,        // [x, x2) x [y, y2), filled with the brush, outlined with the pen
        CopyRect,         // [x, x2) x [y, y2) copied from `source` at (sourceX, sourceY)
        Refresh,          // a form cleared to its colour and repainted
        ProcessMessages,  // one turn of the message loop
        Sleep,            // a pause of `milliseconds`
        Message,          // a message box showing `text`
    };
    DrawOp(Kind kind, const TCanvas* canvas = nullptr) : kind(kind), canvas(canvas) {}

    Kind kind;
    const TCanvas* canvas;            // the canvas drawn on; null for the application's events
    int x = 0, y = 0, x2 = 0, y2 = 0;
    std::string text;                 // Big5 bytes
    int escapement = 0;               // TextOut: tenths of a degree, counterclockwise
    int fontHeight = 0;               // TextOut: the font's lfHeight
    TColor color = 0;                 // TextOut: the font colour; LineTo, Rectangle: the pen colour
    TBrushStyle brush = bsSolid;      // TextOut, Rectangle
    const TCanvas* source = nullptr;  // CopyRect
    int sourceX = 0, sourceY = 0;     // CopyRect
    unsigned milliseconds = 0;        // Sleep
};

// Listens to every canvas and to the pauses, message boxes and message-loop turns of the
// running program for as long as it lives; one listens at a time. While none listens the
// layer records nothing and pays one pointer test per operation.
class DrawRecorder {
public:
    DrawRecorder();
    ~DrawRecorder();
    DrawRecorder(const DrawRecorder&) = delete;
    DrawRecorder& operator=(const DrawRecorder&) = delete;

    std::vector<DrawOp> ops;

private:
    DrawRecorder* previous_;
};

namespace draw_recorder_detail {
extern DrawRecorder* listening;
}

// The recorder listening now, or null. Callers test it before they build an operation.
inline DrawRecorder* ListeningRecorder() { return draw_recorder_detail::listening; }
