#include "platform/canvas/TextRendering_p.h"

#include "platform/base/Big5.h"
#include "platform/base/QtColor.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// Saves a painter's whole state for as long as it lives, then restores it.
class PainterStateScope {
public:
    explicit PainterStateScope(QPainter& painter) : painter_(painter) { painter_.save(); }
    ~PainterStateScope() { painter_.restore(); }
    PainterStateScope(const PainterStateScope&) = delete;
    PainterStateScope& operator=(const PainterStateScope&) = delete;

private:
    QPainter& painter_;
};

// The smallest rectangle of a premultiplied image that holds all its pixels other than fully
// transparent ones (0); empty when there are none.
QRect InkBounds(const QImage& image)
{
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = 0;
        while (first < image.width() && line[first] == 0)
            ++first;
        if (first == image.width())
            continue;
        int last = image.width() - 1;
        while (line[last] == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

TextRendering Rasterise(const FontHandle& font, const TextMeasure& measure, double zoom, TColor colour, const char* text)
{
    const QRect extent = FineExtent(measure.extent, zoom);
    QImage whole(extent.size(), QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    {
        QPainter painter(&whole);
        PaintText(painter, -extent.topLeft(), zoom, font, measure, nullptr, true, colour, text);
    }
    const QRect ink = InkBounds(whole);
    TextRendering rendering;
    if (!ink.isEmpty()) {
        rendering.image = ink == whole.rect() ? std::move(whole) : whole.copy(ink);
        rendering.offset = ink.topLeft();
    }
    return rendering;
}

class RenderingCache {
public:
    const TextRendering& Get(const HFONT& font, const TextMeasure& measure, double zoom, TColor colour, const char* text)
    {
        // A banner frame draws one text in one font hundreds of times in a row.
        if (last_ && lastFont_ == font && lastColour_ == colour && lastZoom_ == zoom && std::strcmp(last_->text.c_str(), text) == 0)
            return last_->rendering;

        std::string key(reinterpret_cast<const char*>(&font->Description()), sizeof(LOGFONT));
        key.append(reinterpret_cast<const char*>(&colour), sizeof colour);
        key.append(reinterpret_cast<const char*>(&zoom), sizeof zoom);
        key.append(text);

        auto found = index_.find(key);
        if (found != index_.end()) {
            order_.splice(order_.begin(), order_, found->second);
        } else {
            TextRendering rendering = Rasterise(*font, measure, zoom, colour, text);
            // A text without ink keeps no pixels, but its key and text still count, so that
            // ever new blank texts cannot grow the cache without bound.
            const std::size_t bytes = std::size_t(rendering.image.sizeInBytes()) + 2 * key.size();
            order_.push_front(Entry{std::move(key), text, std::move(rendering), bytes});
            index_.emplace(order_.front().key, order_.begin());
            bytes_ += bytes;
            while (bytes_ > kTextRenderingBudget) {
                bytes_ -= order_.back().bytes;
                index_.erase(order_.back().key);
                order_.pop_back();
            }
        }
        last_ = &order_.front();
        lastFont_ = font;
        lastColour_ = colour;
        lastZoom_ = zoom;
        return last_->rendering;
    }

    std::size_t Bytes() const { return bytes_; }

    void Clear()
    {
        index_.clear();
        order_.clear();
        bytes_ = 0;
        last_ = nullptr;
        lastFont_.reset();
    }

private:
    struct Entry {
        std::string key;
        std::string text;
        TextRendering rendering;
        std::size_t bytes;
    };
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
    std::size_t bytes_ = 0;
    // The entry used last and what it was used with; the font is held so that its address
    // cannot be taken by another font while it is compared here.
    const Entry* last_ = nullptr;
    HFONT lastFont_;
    TColor lastColour_ = 0;
    double lastZoom_ = 1.0;
};

RenderingCache& Cache()
{
    static RenderingCache cache;
    return cache;
}

}  // namespace

void PaintText(QPainter& painter, QPoint corner, double zoom, const FontHandle& font, const TextMeasure& measure,
               const QColor* box, bool glyphs, TColor colour, const char* text)
{
    // Only the font, the pen and the transformation change here; the painter goes back as it
    // came.
    const PainterStateScope state(painter);
    painter.translate(corner);
    if (zoom != 1.0)
        painter.scale(zoom, zoom);
    if (font.Description().lfEscapement != 0)
        painter.rotate(font.PainterTurn());
    if (box)
        painter.fillRect(QRect(0, 0, measure.advance, font.Height()), *box);
    if (glyphs) {
        painter.setFont(font.Font());
        painter.setPen(QtColor(colour));
        painter.drawText(0, font.Ascent(), Big5ToQString(text));
    }
}

const TextRendering& RenderText(const HFONT& font, const TextMeasure& measure, double zoom, TColor colour, const char* text)
{
    return Cache().Get(font, measure, zoom, colour, text ? text : "");
}

QRect FineExtent(const QRect& extent, double zoom)
{
    if (zoom == 1.0 || extent.isEmpty())
        return extent;
    const int left = int(std::floor(extent.left() * zoom)) - 1, top = int(std::floor(extent.top() * zoom)) - 1;
    const int right = int(std::ceil((extent.left() + extent.width()) * zoom)) + 1;
    const int bottom = int(std::ceil((extent.top() + extent.height()) * zoom)) + 1;
    return QRect(left, top, right - left, bottom - top);
}

std::size_t KeptTextRenderingBytes() { return Cache().Bytes(); }

void ForgetKeptTextRenderings() { Cache().Clear(); }
