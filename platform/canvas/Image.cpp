#include "platform/canvas/Image.h"

#include <QImage>

TImage::TImage(int left, int top, int width, int height)
    : left_(left), top_(top), width_(width), height_(height)
{
}

TImage::~TImage() = default;

TCanvas* TImage::Canvas()
{
    if (!bitmap_) {
        bitmap_ = std::make_unique<QImage>(width_, height_, QImage::Format_RGB32);
        bitmap_->fill(Qt::white);
        canvas_ = std::make_unique<TCanvas>(bitmap_.get());
    }
    return canvas_.get();
}
