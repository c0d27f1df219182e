/*
 * Encodes a pixel copy as JPEG again and again, from the best and widest try downwards, and
 * returns the first result within the byte limit.
 */
#include "platform/forms/SnapshotThumbnail.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>

std::string SnapshotThumbnail(const PixelCopy& copy, int width, std::size_t maxBytes)
{
    if (copy.width <= 0 || copy.height <= 0 || width <= 0)
        return {};
    const QImage whole(reinterpret_cast<const uchar*>(copy.pixels.data()), copy.width, copy.height,
                       qsizetype(copy.width) * 4, QImage::Format_RGB32);
    // A width of 300 is tried at 300, 150 and 75, then 37 ends the loop. Each try scales the
    // full-size pixels, so losses do not add up.
    for (width = std::min(width, copy.width); width >= std::min(40, copy.width); width /= 2) {
        // A 1920 by 1080 copy at width 320 gets height 180.
        const int height = std::max(1, int((long long)copy.height * width / copy.width));
        const QImage scaled = width == copy.width ? whole : whole.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        for (const int quality : {80, 65, 50, 35, 20}) {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            if (!scaled.save(&buffer, "JPEG", quality))
                return {};
            if (std::size_t(bytes.size()) <= maxBytes)
                return std::string(bytes.constData(), std::size_t(bytes.size()));
        }
        if (width == 1)
            break;
    }
    return {};
}
