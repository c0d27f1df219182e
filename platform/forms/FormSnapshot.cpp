#include "platform/forms/FormSnapshot.h"

#include "platform/base/ImageFiles.h"
#include "platform/canvas/Canvas.h"
#include "platform/forms/Form.h"

#include <QImage>

#include <algorithm>
#include <cstring>

PixelCopy CopyClientArea(const TForm& form)
{
    PixelCopy copy;
    const QImage* surface = form.Canvas() ? form.Canvas()->Surface() : nullptr;
    if (!surface || surface->isNull() || surface->depth() != 32)
        return copy;
    copy.width = surface->width();
    copy.height = surface->height();
    copy.pixels.resize(std::size_t(copy.width) * std::size_t(copy.height));
    for (int y = 0; y < copy.height; ++y)
        std::memcpy(copy.pixels.data() + std::size_t(y) * std::size_t(copy.width), surface->constScanLine(y),
                    std::size_t(copy.width) * sizeof(std::uint32_t));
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
