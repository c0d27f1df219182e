#pragma once
#include "platform/canvas/Canvas.h"

#include <memory>

struct BannerPoint {
    int x, y;  // pixel coordinates on the sampled canvas
};

// The distance between neighbouring glyphs for a measure (width or height) and a scale: the
// integer measure times the single-precision scale, computed exactly and truncated toward zero.
int CellStep(int measure, float scale);

// One large character built of many small ones. Capture prints the mask text at a canvas's
// top-left corner and records its non-white pixels; the draws put a small glyph on every
// recorded pixel, scaled by a cell step.
class Banner {
public:
    // Frames of one spin: 0° to 360° by 10°, both ends included.
    static constexpr int kSpinFrames = 37;

    // The recorded pixels, capacity W x H of the last captured text; none before a capture.
    std::unique_ptr<BannerPoint[]> Points;
    int Count = 0;
    // The mask text; not copied: the caller keeps it alive while the banner uses it.
    const char* Text = nullptr;

    Banner() = default;
    Banner(const Banner&) = delete;
    Banner& operator=(const Banner&) = delete;

    void SetText(const char* text) { Text = text; }
    // Prints Text in red at the canvas origin with the canvas brush as it is (the font stays
    // red afterwards), then records, rows outer and columns inner, every pixel of the
    // W x H rectangle at (x, y) whose colour is not exactly 0x00FFFFFF.
    void Capture(TCanvas* canvas, int x, int y);
    // 37 frames, 0° to 360° by 10°: each clears the off-screen canvas to a white square with
    // a black border, draws the glyph (Text when null) centred on every point times the cell
    // steps measured on `canvas`, turned by the frame's angle, and copies the 300 x 300 frame
    // to (x, y) of `canvas`.
    void DrawSpinning(TCanvas* canvas, int x, int y, float scale, const char* glyph);
    // The grid once, unturned, straight onto the canvas with its origin at (x, y).
    void DrawStatic(TCanvas* canvas, int x, int y, float scale, const char* glyph);
};
