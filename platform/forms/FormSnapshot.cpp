#include "platform/forms/FormSnapshot.h"

#include "platform/base/ImageFiles.h"
#include "platform/canvas/Canvas.h"
#include "platform/forms/Form.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <algorithm>

PixelCopy CopyClientArea(const TForm& form)
{
    PixelCopy copy;
    QWidget* window = form.Widget();
    const QImage* surface = form.Canvas() ? form.Canvas()->Surface() : nullptr;
    if (!window || !surface || surface->isNull())
        return copy;
    // The window paints itself, its backing image and the panel over it, straight into the
    // copy's pixels, at the backing image's resolution: one pass over the pixels.
    const double scale = window->width() > 0 ? double(surface->width()) / window->width() : 1.0;
    copy.width = std::max(1, int(window->width() * scale + 0.5));
    copy.height = std::max(1, int(window->height() * scale + 0.5));
    copy.pixels.assign(std::size_t(copy.width) * std::size_t(copy.height), 0xFFFFFFFFu);
    QImage target(reinterpret_cast<uchar*>(copy.pixels.data()), copy.width, copy.height, qsizetype(copy.width) * 4,
                  QImage::Format_RGB32);
    target.setDevicePixelRatio(scale);
    window->render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
    return copy;
}

std::string SnapshotPng(const PixelCopy& copy, int width)
{
    if (copy.width <= 0 || copy.height <= 0)
        return {};
    width = std::clamp(width, std::min(16, copy.width), copy.width);
    const QImage whole(reinterpret_cast<const uchar*>(copy.pixels.data()), copy.width, copy.height,
                       qsizetype(copy.width) * 4, QImage::Format_RGB32);
    const int height = std::max(1, int((long long)copy.height * width / copy.width));
    const QImage scaled = width == copy.width ? whole : whole.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage rgb = scaled.format() == QImage::Format_RGB32 ? scaled : scaled.convertToFormat(QImage::Format_RGB32);
    return EncodePng(reinterpret_cast<const std::uint32_t*>(rgb.constBits()), rgb.width(), rgb.height(),
                     int(rgb.bytesPerLine() / 4));
}
