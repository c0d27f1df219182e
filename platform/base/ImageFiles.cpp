/*
 * Converts between arrays of 0x00RRGGBB pixels and PNG data, with a 32-bit QImage in between.
 * Writing and encoding fill the image row by row with the top byte set; reading clears that byte
 * again, so colours survive the round trip unchanged.
 */
#include "platform/base/ImageFiles.h"

#include <QBuffer>
#include <QImage>

#include <cstring>

bool WritePng(const std::vector<std::uint32_t>& pixels, int width, int height, const std::string& path)
{
    // The product is formed in size_t, where int could overflow; the match keeps the row reads
    // below inside the vector.
    if (width <= 0 || height <= 0 || pixels.size() != std::size_t(width) * std::size_t(height))
        return false;
    // RGB32 stores 0xFFRRGGBB per pixel: the same layout with the unused byte set.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        const std::uint32_t* from = pixels.data() + std::size_t(y) * std::size_t(width);
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | from[x];
    }
    // Light compression: recordings write hundreds of frames, and speed matters more than bytes.
    return image.save(QString::fromStdString(path), "PNG", 80);
}

bool ReadPng(const std::string& path, std::vector<std::uint32_t>& pixels, int& width, int& height)
{
    QImage image;
    // On failure the caller's pixels, width and height are left as they were.
    if (!image.load(QString::fromStdString(path), "PNG"))
        return false;
    // A PNG may load as palette, grey or alpha pixels; the cast below needs 32 bits for each.
    image = image.convertToFormat(QImage::Format_RGB32);
    width = image.width();
    height = image.height();
    pixels.resize(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x)
            pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = line[x] & 0x00FFFFFFu;
    }
    return true;
}

std::string EncodePng(const std::uint32_t* pixels, int width, int height, int stride)
{
    // The buffer's length can't be checked here: it must hold (height - 1) * stride + width
    // pixels.
    if (width <= 0 || height <= 0 || stride < width)
        return {};
    // RGB32 stores 0xFFRRGGBB per pixel: the same layout with the unused byte set.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        // With width 3 and stride 4, row 2 starts at pixel 8, and each row's fourth pixel is
        // skipped.
        const std::uint32_t* from = pixels + std::size_t(y) * std::size_t(stride);
        for (int x = 0; x < width; ++x)
            line[x] = 0xFF000000u | from[x];
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG", 80))
        return {};
    // The length is passed because PNG data contains zero bytes.
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}
