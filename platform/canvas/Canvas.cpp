#include "platform/canvas/Canvas.h"

#include "platform/base/ExtendedReal.h"
#include "platform/base/PositionArithmetic.h"
#include "platform/base/QtColor.h"
#include "platform/canvas/DrawRecorder.h"
#include "platform/canvas/TextRendering_p.h"
#include "platform/fonts/FontHandle.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Sets a painter's composition mode for as long as it lives, then puts back the one before.
class CompositionModeScope {
public:
    CompositionModeScope(QPainter& painter, QPainter::CompositionMode mode) : painter_(painter), saved_(painter.compositionMode())
    {
        painter_.setCompositionMode(mode);
    }
    ~CompositionModeScope() { painter_.setCompositionMode(saved_); }
    CompositionModeScope(const CompositionModeScope&) = delete;
    CompositionModeScope& operator=(const CompositionModeScope&) = delete;

private:
    QPainter& painter_;
    QPainter::CompositionMode saved_;
};

}  // namespace

TCanvas::TCanvas(QImage* surface) { SetSurface(surface); }

TCanvas::~TCanvas() = default;

void TCanvas::SetSurface(QImage* surface)
{
    SetSurface(surface, surface ? surface->width() : 0, surface ? surface->height() : 0, 1.0);
}

void TCanvas::SetSurface(QImage* surface, int width, int height, double zoom)
{
    ReleasePainter();
    surface_ = surface;
    width_ = surface ? width : 0;
    height_ = surface ? height : 0;
    zoom_ = zoom;
    // All of a new surface counts as changed for a recording; the owner that replaced it
    // repaints it whole, so no drawing operation reports it as its own change.
    changed_ = surface_ ? Rect(0, 0, width_, height_) : TRect{0, 0, 0, 0};
}

void TCanvas::Touched(const TRect& area)
{
    if (!surface_)
        return;
    const TRect onCanvas = Intersection(area, Rect(0, 0, width_, height_));
    changed_ = Union(changed_, onCanvas);
    lastChange_ = Union(lastChange_, onCanvas);
}

std::int64_t TCanvas::Fine(std::int64_t logical) const
{
    if (zoom_ == 1.0)
        return logical;
    return (ExtendedReal::FromInt(logical) * ExtendedReal::FromDouble(zoom_)).Floor();
}

QRect TCanvas::FineBlock(int left, int top, int right, int bottom) const
{
    const std::int64_t x0 = Fine(left), y0 = Fine(top), x1 = Fine(right), y1 = Fine(bottom);
    return QRect(int(x0), int(y0), int(x1 - x0), int(y1 - y0));
}

TRect TCanvas::FineArea(const TRect& logical) const
{
    const TRect on = Intersection(logical, Rect(0, 0, width_, height_));
    if (IsEmpty(on))
        return TRect{0, 0, 0, 0};
    return TRect{int(Fine(on.Left)), int(Fine(on.Top)), int(Fine(on.Right)), int(Fine(on.Bottom))};
}

void TCanvas::ReadSurface(int x, int y, int count, std::uint32_t* rgb) const
{
    const QRgb* line = reinterpret_cast<const QRgb*>(surface_->constScanLine(y)) + x;
    for (int k = 0; k < count; ++k)
        rgb[k] = line[k] & 0x00FFFFFFu;
}

TRect TCanvas::TakeChangedArea()
{
    const TRect area = changed_;
    changed_ = TRect{0, 0, 0, 0};
    return area;
}

QPainter& TCanvas::Painter()
{
    // One painter stays open on the surface between operations: beginning and ending one per
    // operation would cost more than a small text's blit.
    if (!painter_)
        painter_ = std::make_unique<QPainter>(surface_);
    return *painter_;
}

void TCanvas::ReleasePainter() { painter_.reset(); }

void TCanvas::Changed(const TRect* frame)
{
    if (OnChange)
        OnChange(frame);
    lastChange_ = TRect{0, 0, 0, 0};
}

int TCanvas::TextWidth(const char* text) const { return Font.Handle()->Measure(text).advance; }

int TCanvas::TextHeight(const char*) const { return Font.Handle()->Height(); }

void TCanvas::TextOut(int x, int y, const char* text)
{
    if (DrawRecorder* recorder = ListeningRecorder()) {
        const LOGFONT& lf = Font.Handle()->Description();
        DrawOp& op = recorder->ops.emplace_back(DrawOp::TextOut, this);
        op.x = x;
        op.y = y;
        op.text = text ? text : "";
        op.escapement = lf.lfEscapement;
        op.fontHeight = lf.lfHeight;
        op.color = Font.Color();
        op.brush = Brush.Style();
    }
    if (!surface_ || surface_->isNull())
        return;
    const HFONT& font = Font.Handle();
    const TextMeasure& measure = font->Measure(text);
    // A text whose turned box misses the surface costs nothing more.
    const std::int64_t left = std::int64_t(x) + measure.extent.left(), top = std::int64_t(y) + measure.extent.top();
    if (!measure.extent.isEmpty() && left < width_ && top < height_ && left + measure.extent.width() > 0 &&
        top + measure.extent.height() > 0) {
        // On the surface, the corner is the first fine pixel of the logical one; the text is
        // rasterised at the surface's resolution, its measures staying logical.
        const QRect extent = FineExtent(measure.extent, zoom_);
        const QPoint corner(int(Fine(x)), int(Fine(y)));
        QPainter& painter = Painter();
        const bool box = Brush.Style() == bsSolid && measure.advance > 0;
        const bool keep = FitsTextRenderingBudget(extent);
        if (box || !keep) {
            // Turned about the corner: the box behind the text, and a text too large to keep,
            // drawn afresh.
            const QColor brush = QtColor(Brush.Color());
            PaintText(painter, corner, zoom_, *font, measure, box ? &brush : nullptr, !keep, Font.Color(), text);
        }
        if (keep) {
            const TextRendering& rendering = RenderText(font, measure, zoom_, Font.Color(), text);
            if (!rendering.image.isNull())
                painter.drawImage(corner + extent.topLeft() + rendering.offset, rendering.image);
        }
        // The extent holds every pixel the drawing touches; the part on the surface counts.
        const std::int64_t right = left + measure.extent.width(), bottom = top + measure.extent.height();
        Touched(Rect(int(std::max<std::int64_t>(left, 0)), int(std::max<std::int64_t>(top, 0)),
                     int(std::min<std::int64_t>(right, width_)), int(std::min<std::int64_t>(bottom, height_))));
    }
    Changed();
}

void TCanvas::MoveTo(int x, int y)
{
    penX_ = x;
    penY_ = y;
}

void TCanvas::PlotPixel(int x, int y, TColor color)
{
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
        PlotBlock(x, y, QtRgb(color));
}

void TCanvas::PlotBlock(int x, int y, QRgb colour)
{
    if (zoom_ == 1.0) {
        surface_->setPixel(x, y, colour);
        return;
    }
    // A logical pixel is every fine pixel it covers.
    const QRect block = FineBlock(x, y, x + 1, y + 1);
    for (int row = block.top(); row <= block.bottom(); ++row) {
        QRgb* line = reinterpret_cast<QRgb*>(surface_->scanLine(row));
        std::fill(line + block.left(), line + block.left() + block.width(), colour);
    }
}

void TCanvas::LineTo(int x, int y)
{
    if (DrawRecorder* recorder = ListeningRecorder()) {
        DrawOp& op = recorder->ops.emplace_back(DrawOp::LineTo, this);
        op.x = penX_;
        op.y = penY_;
        op.x2 = x;
        op.y2 = y;
        op.color = Pen.Color();
    }
    if (surface_ && !surface_->isNull()) {
        PlotLine(penX_, penY_, x, y);
        // Every pixel of the line lies within the box of its two ends.
        const std::int64_t left = std::min(penX_, x), top = std::min(penY_, y);
        const std::int64_t right = std::int64_t(std::max(penX_, x)) + 1, bottom = std::int64_t(std::max(penY_, y)) + 1;
        Touched(Rect(int(std::max<std::int64_t>(left, 0)), int(std::max<std::int64_t>(top, 0)),
                     int(std::min<std::int64_t>(right, width_)), int(std::min<std::int64_t>(bottom, height_))));
        Changed();
    }
    MoveTo(x, y);
}

// The pixels of a Bresenham line from (x0, y0) to (x1, y1), the end point excluded: step n
// (0 <= n < the longer side) moves n pixels along the longer axis and J(n) along the other,
// with J(n) = max(0, floor((2 * shorter * n - longer) / (2 * longer)) + 1), which is what the
// step-by-step error walk gives. Only the steps whose pixel lies on the surface are visited,
// so a line costs what it draws, however far it runs outside.
void TCanvas::PlotLine(int x0, int y0, int x1, int y1)
{
    using std::int64_t;
    const int64_t dx = std::abs(int64_t(x1) - x0), dy = std::abs(int64_t(y1) - y0);
    const int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    const bool xMajor = dx >= dy;
    const int64_t longer = xMajor ? dx : dy, shorter = xMajor ? dy : dx;
    if (longer == 0)
        return;
    // 2 * shorter * n reaches 2^66 for the longest lines: the quotient is formed in 128 bits.
    auto minorSteps = [&](int64_t n) {
        const __int128 numerator = __int128(2) * shorter * n - longer, denominator = __int128(2) * longer;
        const __int128 quotient = numerator >= 0 ? numerator / denominator : -((-numerator + denominator - 1) / denominator);
        return std::max<int64_t>(0, int64_t(quotient + 1));
    };

    const int64_t majorStart = xMajor ? x0 : y0, minorStart = xMajor ? y0 : x0;
    const int64_t majorStep = xMajor ? sx : sy, minorStep = xMajor ? sy : sx;
    const int64_t majorSize = xMajor ? width_ : height_;
    const int64_t minorSize = xMajor ? height_ : width_;

    // Steps whose major coordinate lies in [0, majorSize).
    int64_t first = 0, last = longer - 1;
    auto clampRange = [&](int64_t start, int64_t step, int64_t size) {
        // start + step * n in [0, size)
        int64_t lo = step > 0 ? -start : start - (size - 1);
        int64_t hi = step > 0 ? size - 1 - start : start;
        first = std::max(first, lo);
        last = std::min(last, hi);
    };
    clampRange(majorStart, majorStep, majorSize);
    if (first > last)
        return;
    // The minor coordinate moves monotonically with n: find the steps where it lies in
    // [0, minorSize) by bisection.
    auto minorAt = [&](int64_t n) { return minorStart + minorStep * minorSteps(n); };
    auto inMinorRangeFrom = [&](int64_t lo, int64_t hi, bool wantInside) {
        // The first n in [lo, hi] at which "minor coordinate inside" equals wantInside, given
        // that the predicate changes at most once over the range; hi + 1 when none.
        auto inside = [&](int64_t n) { const int64_t m = minorAt(n); return m >= 0 && m < minorSize; };
        if (inside(lo) == wantInside)
            return lo;
        int64_t bad = lo, good = hi + 1;
        while (good - bad > 1) {
            const int64_t mid = bad + (good - bad) / 2;
            if (inside(mid) == wantInside)
                good = mid;
            else
                bad = mid;
        }
        return good;
    };
    // The minor coordinate only moves towards or away from the surface once: first it may be
    // outside, then inside, then outside again.
    first = inMinorRangeFrom(first, last, true);
    if (first > last)
        return;
    last = inMinorRangeFrom(first, last, false) - 1;
    const QRgb colour = QtRgb(Pen.Color());
    for (int64_t n = first; n <= last; ++n) {
        const int64_t major = majorStart + majorStep * n, minor = minorAt(n);
        PlotBlock(int(xMajor ? major : minor), int(xMajor ? minor : major), colour);
    }
}

void TCanvas::Rectangle(int left, int top, int right, int bottom)
{
    if (DrawRecorder* recorder = ListeningRecorder()) {
        DrawOp& op = recorder->ops.emplace_back(DrawOp::Rectangle, this);
        op.x = left;
        op.y = top;
        op.x2 = right;
        op.y2 = bottom;
        op.color = Pen.Color();
        op.brush = Brush.Style();
    }
    if (!surface_ || surface_->isNull() || right <= left || bottom <= top)
        return;
    // [left, right) x [top, bottom), clipped to the surface; the outline lies on the
    // rectangle's own outermost rows and columns, wherever they are.
    const int x0 = std::max(left, 0), x1 = std::min<int>(right, width_);
    const int y0 = std::max(top, 0), y1 = std::min<int>(bottom, height_);
    if (x0 >= x1 || y0 >= y1)
        return;
    if (Brush.Style() == bsSolid)
        Painter().fillRect(FineBlock(x0, y0, x1, y1), QtColor(Brush.Color()));
    // The outline: each edge, where it lies on the surface, as a one-pixel-wide fill (every
    // fine pixel of its logical pixels).
    const QColor pen = QtColor(Pen.Color());
    QPainter& painter = Painter();
    for (int row : {top, bottom - 1})
        if (row >= y0 && row < y1)
            painter.fillRect(FineBlock(x0, row, x1, row + 1), pen);
    for (int column : {left, right - 1})
        if (column >= x0 && column < x1)
            painter.fillRect(FineBlock(column, y0, column + 1, y1), pen);
    Touched(Rect(x0, y0, x1, y1));
    Changed();
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect)
{
    if (DrawRecorder* recorder = ListeningRecorder()) {
        DrawOp& op = recorder->ops.emplace_back(DrawOp::CopyRect, this);
        op.x = dest.Left;
        op.y = dest.Top;
        op.x2 = dest.Right;
        op.y2 = dest.Bottom;
        op.source = &source;
        op.sourceX = sourceRect.Left;
        op.sourceY = sourceRect.Top;
    }
    if (!surface_ || surface_->isNull() || !source.surface_ || source.surface_->isNull())
        return;
    using std::int64_t;
    const int64_t width = int64_t(dest.Right) - dest.Left, height = int64_t(dest.Bottom) - dest.Top;
    const int64_t sourceWidth = int64_t(sourceRect.Right) - sourceRect.Left;
    const int64_t sourceHeight = int64_t(sourceRect.Bottom) - sourceRect.Top;
    if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    // Copying a canvas onto itself reads from a snapshot, so overlapping areas stay intact.
    QImage snapshot = (&source == this) ? surface_->copy() : QImage();
    const QImage& pixels = (&source == this) ? snapshot : *source.surface_;

    if (width == sourceWidth && height == sourceHeight && zoom_ == source.zoom_) {
        // Unscaled: only the pixels that lie on both surfaces are copied; the others are left
        // as they are, as when a painter clips. The fine pixels of the logical ones are copied.
        int64_t x0 = dest.Left, y0 = dest.Top, x1 = x0 + width, y1 = y0 + height;
        const int64_t shiftX = int64_t(sourceRect.Left) - dest.Left, shiftY = int64_t(sourceRect.Top) - dest.Top;
        x0 = std::max({x0, int64_t(0), -shiftX});
        y0 = std::max({y0, int64_t(0), -shiftY});
        x1 = std::min({x1, int64_t(width_), int64_t(source.width_) - shiftX});
        y1 = std::min({y1, int64_t(height_), int64_t(source.height_) - shiftY});
        if (x0 < x1 && y0 < y1) {
            QPainter& painter = Painter();
            CompositionModeScope copying(painter, QPainter::CompositionMode_Source);
            const QRect to = FineBlock(int(x0), int(y0), int(x1), int(y1));
            const QRect from = source.FineBlock(int(x0 + shiftX), int(y0 + shiftY), int(x1 + shiftX), int(y1 + shiftY));
            // At a fractional zoom the two may differ by a fine pixel: the smaller is copied.
            painter.drawImage(to.topLeft(), pixels,
                              QRect(from.topLeft(), QSize(std::min(to.width(), from.width()), std::min(to.height(), from.height()))));
            Touched(Rect(int(x0), int(y0), int(x1), int(y1)));
        }
    } else {
        // Scaled: the painter maps the whole source rectangle onto the destination and clips.
        QPainter& painter = Painter();
        CompositionModeScope copying(painter, QPainter::CompositionMode_Source);
        painter.drawImage(QRectF(qreal(dest.Left) * zoom_, qreal(dest.Top) * zoom_, qreal(width) * zoom_, qreal(height) * zoom_), pixels,
                          QRectF(qreal(sourceRect.Left) * source.zoom_, qreal(sourceRect.Top) * source.zoom_,
                                 qreal(sourceWidth) * source.zoom_, qreal(sourceHeight) * source.zoom_));
        Touched(dest);
    }
    Changed(&dest);
}

TColor TCanvas::Pixel(int x, int y) const
{
    if (!surface_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return clInvalid;
    QRgb p = surface_->pixel(int(Fine(x)), int(Fine(y)));
    if (zoom_ != 1.0) {
        // The logical pixel is white when all its fine pixels are; otherwise it has the colour
        // of the most inked of them (the farthest from white), so a capture counts a pixel the
        // text touched at all.
        const QRect block = FineBlock(x, y, x + 1, y + 1);
        int most = 0;
        for (int row = block.top(); row <= block.bottom(); ++row) {
            const QRgb* line = reinterpret_cast<const QRgb*>(surface_->constScanLine(row));
            for (int column = block.left(); column <= block.right(); ++column) {
                const int ink = 765 - qRed(line[column]) - qGreen(line[column]) - qBlue(line[column]);
                if (ink > most) {
                    most = ink;
                    p = line[column];
                }
            }
        }
    }
    return RGB(std::uint8_t(qRed(p)), std::uint8_t(qGreen(p)), std::uint8_t(qBlue(p)));
}

void TCanvas::ReadPixels(int x, int y, int count, TColor* out) const
{
    const bool rowOnSurface = surface_ && !surface_->isNull() && y >= 0 && y < height_;
    const bool direct = rowOnSurface && zoom_ == 1.0 && x >= 0 && std::int64_t(x) + count <= width_ &&
                        (surface_->format() == QImage::Format_RGB32 || surface_->format() == QImage::Format_ARGB32);
    if (!direct) {
        for (int k = 0; k < count; ++k)
            out[k] = Pixel(WrapAdd(x, k), y);
        return;
    }
    const QRgb* line = reinterpret_cast<const QRgb*>(surface_->constScanLine(y)) + x;
    for (int k = 0; k < count; ++k)
        out[k] = RGB(std::uint8_t(qRed(line[k])), std::uint8_t(qGreen(line[k])), std::uint8_t(qBlue(line[k])));
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
    if (!surface_)
        return;
    PlotPixel(x, y, color);
    Touched(Rect(x, y, WrapAdd(x, 1), WrapAdd(y, 1)));
    Changed();
}

void TCanvas::Clear(TColor color)
{
    if (!surface_)
        return;
    surface_->fill(QtRgb(color));
    Touched(Rect(0, 0, width_, height_));
    Changed();
}
