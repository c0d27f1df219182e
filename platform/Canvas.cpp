/*
 * Paints GDI-style text, lines, rectangles and copies into a QImage held by pointer. TextOut,
 * LineTo, Rectangle and CopyRect first log themselves to a listening recorder, even when there is
 * no image, then draw and report through Changed. Pixel, SetPixel and Clear are not logged. Lines
 * and borders go through PlotPixel, which clips to the image but relies on its callers to have
 * checked that there is one. The pen position links MoveTo and LineTo.
 */
#include "platform/Canvas.h"

#include "platform/Big5.h"
#include "platform/DrawRecorder.h"
#include "platform/QtFont.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdlib>

namespace {

QColor QtColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QRgb QtRgb(TColor c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Measuring against the image uses its resolution, so the widths match what TextOut paints there.
QFontMetrics MetricsOn(const QFont& font, const QImage* surface)
{
    return surface ? QFontMetrics(font, surface) : QFontMetrics(font);
}

}  // namespace

// The image is not copied and must outlive its use here; null gives a canvas that still measures
// and records.
TCanvas::TCanvas(QImage* surface) : surface_(surface) {}

void TCanvas::Changed(const TRect* frame)
{
    if (OnChange)
        OnChange(frame);
}

int TCanvas::TextWidth(const char* text) const
{
    return MetricsOn(Font.Handle()->Font(), surface_).horizontalAdvance(Big5ToQString(text));
}

int TCanvas::TextHeight(const char*) const
{
    QFontMetrics metrics = MetricsOn(Font.Handle()->Font(), surface_);
    return metrics.ascent() + metrics.descent();
}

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
    const FontHandle& handle = *Font.Handle();
    QString unicode = Big5ToQString(text);
    QFontMetrics metrics = MetricsOn(handle.Font(), surface_);

    QPainter painter(surface_);
    // Moving the origin first makes (x, y) the pivot of the rotation.
    painter.translate(x, y);
    // Escapement is in tenths of a degree, counterclockwise on screen; QPainter turns
    // clockwise for positive angles because its y axis points down.
    int escapement = handle.Description().lfEscapement;
    // An escapement of 900 becomes a turn of -90 degrees, and the text climbs from (x, y).
    if (escapement != 0)
        painter.rotate(-escapement / 10.0);
    // The box is in turned coordinates, so the background tilts with the text.
    if (Brush.Style() == bsSolid) {
        QRect box(0, 0, metrics.horizontalAdvance(unicode), metrics.ascent() + metrics.descent());
        painter.fillRect(box, QtColor(Brush.Color()));
    }
    painter.setFont(handle.Font());
    painter.setPen(QtColor(Font.Color()));
    // drawText expects the baseline; adding the ascent makes y the top of the text.
    painter.drawText(0, metrics.ascent(), unicode);
    // The painter lets go of the image before an OnChange handler can touch it.
    painter.end();
    Changed();
}

void TCanvas::MoveTo(int x, int y)
{
    penX_ = x;
    penY_ = y;
}

void TCanvas::PlotPixel(int x, int y, TColor color)
{
    if (x >= 0 && y >= 0 && x < surface_->width() && y < surface_->height())
        surface_->setPixel(x, y, QtRgb(color));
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
        // Bresenham from the pen position, stopping one step short of (x, y).
        int x0 = penX_, y0 = penY_;
        int dx = std::abs(x - x0), sx = x0 < x ? 1 : -1;
        int dy = -std::abs(y - y0), sy = y0 < y ? 1 : -1;
        int err = dx + dy;
        // From (0, 0) to (3, 1) this plots (0, 0), (1, 0) and (2, 1); equal ends plot nothing.
        while (x0 != x || y0 != y) {
            PlotPixel(x0, y0, Pen.Color());
            // Both tests use this one value although err changes between them, so a pass can step
            // diagonally.
            int e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x0 += sx;
            }
            if (e2 <= dx) {
                err += dx;
                y0 += sy;
            }
        }
        Changed();
    }
    // The pen moves even without an image, and a following LineTo starts on the end pixel left out
    // here.
    MoveTo(x, y);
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
    // Right and bottom are exclusive: (0, 0, 10, 5) covers x 0 to 9 and y 0 to 4. Empty or
    // reversed bounds draw nothing.
    if (!surface_ || surface_->isNull() || right <= left || bottom <= top)
        return;
    QRect inside(left, top, right - left, bottom - top);
    QPainter painter(surface_);
    if (Brush.Style() == bsSolid)
        painter.fillRect(inside, QtColor(Brush.Color()));
    // PlotPixel writes to the image directly, so the painter must be finished before the border.
    painter.end();
    for (int x = left; x < right; ++x) {
        PlotPixel(x, top, Pen.Color());
        PlotPixel(x, bottom - 1, Pen.Color());
    }
    for (int y = top; y < bottom; ++y) {
        PlotPixel(left, y, Pen.Color());
        PlotPixel(right - 1, y, Pen.Color());
    }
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
    if (!surface_ || surface_->isNull() || !source.surface_)
        return;
    QRect to(dest.Left, dest.Top, dest.Right - dest.Left, dest.Bottom - dest.Top);
    QRect from(sourceRect.Left, sourceRect.Top, sourceRect.Right - sourceRect.Left,
               sourceRect.Bottom - sourceRect.Top);
    // Copying a canvas onto itself reads from a snapshot, so overlapping areas stay intact.
    QImage snapshot = (&source == this) ? surface_->copy() : QImage();
    const QImage& pixels = (&source == this) ? snapshot : *source.surface_;
    QPainter painter(surface_);
    // Source pixels replace the destination, alpha included, instead of blending.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Rectangles of different size make this stretch or shrink the source.
    painter.drawImage(to, pixels, from);
    painter.end();
    Changed(&dest);
}

TColor TCanvas::Pixel(int x, int y) const
{
    if (!surface_ || x < 0 || y < 0 || x >= surface_->width() || y >= surface_->height())
        return clInvalid;
    QRgb p = surface_->pixel(x, y);
    return RGB(std::uint8_t(qRed(p)), std::uint8_t(qGreen(p)), std::uint8_t(qBlue(p)));
}

void TCanvas::SetPixel(int x, int y, TColor color)
{
    if (!surface_)
        return;
    // Outside the image nothing is plotted, yet Changed still runs.
    PlotPixel(x, y, color);
    Changed();
}

void TCanvas::Clear(TColor color)
{
    if (!surface_)
        return;
    surface_->fill(QtRgb(color));
    Changed();
}
