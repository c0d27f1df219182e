#include "platform/canvas/Image.h"

#include <QImage>

#include <cmath>

TImage::TImage(int left, int top, int width, int height)
    : left_(left), top_(top), width_(width), height_(height)
{
}

TImage::~TImage() = default;

TCanvas* TImage::Canvas()
{
    if (!bitmap_) {
        // floor(size * zoom) pixels hold every fine pixel of the logical ones.
        bitmap_ = std::make_unique<QImage>(int(std::floor(width_ * zoom_)), int(std::floor(height_ * zoom_)), QImage::Format_RGB32);
        bitmap_->fill(Qt::white);
        canvas_ = std::make_unique<TCanvas>();
        canvas_->SetSurface(bitmap_.get(), width_, height_, zoom_);
    }
    return canvas_.get();
}

void TImage::SetZoom(double zoom)
{
    if (zoom == zoom_)
        return;
    zoom_ = zoom;
    if (!bitmap_)
        return;
    // The canvas keeps its font, brush and pen; only its surface is new.
    canvas_->ReleasePainter();
    *bitmap_ = QImage(int(std::floor(width_ * zoom_)), int(std::floor(height_ * zoom_)), QImage::Format_RGB32);
    bitmap_->fill(Qt::white);
    canvas_->SetSurface(bitmap_.get(), width_, height_, zoom_);
}
