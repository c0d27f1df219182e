#pragma once
#include "platform/canvas/Brush.h"
#include "platform/fonts/Font.h"
#include "platform/canvas/Pen.h"
#include "platform/canvas/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>

class QImage;
class QPainter;
class QRect;


// Raster drawing on a surface image, with classic canvas semantics. Coordinates are logical
// pixels from the surface's top-left corner, y growing downward; whatever falls outside the
// canvas's logical size is clipped.
//
// At a zoom Z the surface's pixels are finer: logical pixel (x, y) covers the surface's pixels
// from floor(x * Z) to floor((x + 1) * Z) - 1 in each direction. Text is rasterised at the
// surface's resolution (its measures stay logical); lines and rectangle edges fill every fine
// pixel of their logical pixels; copies between canvases of one zoom copy the fine pixels;
// reading a logical pixel gives white when all its fine pixels are white, and otherwise the
// colour of the most inked of them. At zoom 1 a logical pixel is a pixel of the surface.
// A canvas without a surface (or with an empty one) draws nothing: its drawing operations
// change only its pen position and are still told to a listening DrawRecorder, and a pixel
// read gives clInvalid.
class TCanvas {
public:
    explicit TCanvas(QImage* surface = nullptr);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // The image drawn on; its owner may replace it (a window that changed size or zoom). The
    // canvas is `width` x `height` logical pixels at `zoom`; without them, the image's size at
    // zoom 1. The image holds at least floor(width * zoom) x floor(height * zoom) pixels.
    void SetSurface(QImage* surface);
    void SetSurface(QImage* surface, int width, int height, double zoom);
    QImage* Surface() const { return surface_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    double Zoom() const { return zoom_; }
    // The canvas keeps a painter open on its surface; the owner of the surface lets it go
    // before it replaces or frees the surface's pixels.
    void ReleasePainter();

    TFont Font;
    TBrush Brush;
    TPen Pen;

    // Draws text (Big5 bytes) in the font's colour with the top-left corner of its unrotated
    // box at (x, y), turned about that corner by the font's escapement, counterclockwise on
    // screen. With a solid brush the (turned) box is first filled with the brush colour.
    void TextOut(int x, int y, const char* text);
    // The unrotated box: advance width, and ascent + descent, whatever the escapement.
    int TextWidth(const char* text) const;
    int TextHeight(const char* text) const;

    void MoveTo(int x, int y);
    // A one-pixel line in the pen colour from the pen position to (x, y), the end point
    // excluded; the pen position becomes (x, y).
    void LineTo(int x, int y);
    // Fills [left, right) x [top, bottom) with the brush (unless bsClear) and outlines its
    // outermost rows and columns with the pen.
    void Rectangle(int left, int top, int right, int bottom);
    // Copies the source rectangle of another canvas (or this one) to dest, unscaled when the
    // sizes agree.
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);

    // The colour at (x, y), pure white being 0x00FFFFFF; clInvalid outside the surface.
    TColor Pixel(int x, int y) const;
    // The colours of `count` pixels from (x, y) rightward, as Pixel reads them one by one (the
    // column wraps past the end of the int range).
    void ReadPixels(int x, int y, int count, TColor* out) const;
    void SetPixel(int x, int y, TColor color);

    // Fills the whole surface with a colour (a window clearing itself).
    void Clear(TColor color);

    // Told after every drawing operation; `frame` is the destination of a CopyRect into this
    // canvas (a frame of an animation), null for any other drawing.
    std::function<void(const TRect* frame)> OnChange;
    // While OnChange runs: the logical pixels the operation it tells of may have changed (a
    // bounding rectangle, empty when it changed none).
    const TRect& LastChange() const { return lastChange_; }

    // The pixels drawing may have changed since the last call (a bounding rectangle of logical
    // pixels, never smaller than what changed), and starts afresh: a recording reads back only
    // those.
    TRect TakeChangedArea();
    // The surface's pixels a logical rectangle covers (the part on the canvas).
    TRect FineArea(const TRect& logical) const;
    // `count` pixels of the surface from (x, y) rightward, as 0x00RRGGBB; they must lie on it.
    void ReadSurface(int x, int y, int count, std::uint32_t* rgb) const;

private:
    void Changed(const TRect* frame = nullptr);
    // Adds a rectangle drawing touched, clipped to the canvas.
    void Touched(const TRect& area);
    void PlotPixel(int x, int y, TColor color);
    void PlotBlock(int x, int y, unsigned colour);
    void PlotLine(int x0, int y0, int x1, int y1);
    // The first fine pixel of a logical coordinate; the fine pixels of a logical rectangle.
    std::int64_t Fine(std::int64_t logical) const;
    QRect FineBlock(int left, int top, int right, int bottom) const;

    QPainter& Painter();

    QImage* surface_ = nullptr;
    int width_ = 0, height_ = 0;
    double zoom_ = 1.0;
    std::unique_ptr<QPainter> painter_;
    int penX_ = 0, penY_ = 0;
    TRect changed_{0, 0, 0, 0};
    TRect lastChange_{0, 0, 0, 0};
};
