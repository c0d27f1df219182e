#include "platform/forms/FormSnapshot.h"

#include "platform/base/ImageFiles.h"
#include "platform/canvas/Canvas.h"
#include "platform/forms/Form.h"

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <mutex>

namespace {

// The pixel buffers of copies gone, for the next copies; as many as copies may be encoded at
// once in the usual case (the HTTP and D-Bus encoders), the largest kept.
constexpr std::size_t kKeptBuffers = 4;
std::mutex keptMutex;
std::vector<std::vector<std::uint32_t>> kept;

std::vector<std::uint32_t> TakeBuffer(std::size_t size)
{
    const std::lock_guard lock(keptMutex);
    if (kept.empty())
        return {};
    // The smallest that holds `size`, else the largest (grown once).
    auto best = kept.end();
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->capacity() >= size && (best == kept.end() || it->capacity() < best->capacity()))
            best = it;
    if (best == kept.end())
        best = std::max_element(kept.begin(), kept.end(),
                                [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
    std::vector<std::uint32_t> buffer = std::move(*best);
    kept.erase(best);
    return buffer;
}

void KeepBuffer(std::vector<std::uint32_t>&& buffer)
{
    if (buffer.capacity() == 0)
        return;
    const std::lock_guard lock(keptMutex);
    kept.push_back(std::move(buffer));
    if (kept.size() > kKeptBuffers)
        kept.erase(std::min_element(kept.begin(), kept.end(),
                                    [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); }));
}

}  // namespace

PixelCopy::~PixelCopy() { KeepBuffer(std::move(pixels)); }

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
    const std::size_t size = std::size_t(copy.width) * std::size_t(copy.height);
    copy.pixels = TakeBuffer(size);
    copy.pixels.assign(size, 0xFFFFFFFFu);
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
