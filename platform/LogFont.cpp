#include "platform/QtFont.h"

#include "platform/Big5.h"

#include <QFontMetrics>
#include <QTransform>

#include <cstdint>
#include <cstring>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

// The pixel size Qt is asked for when a description gives no height, as a font mapper's
// default would.
constexpr int kDefaultPixelSize = 16;

QFont QtFontFor(const LOGFONT& lf)
{
    QFont font(FaceNameOf(lf));
    // A negative height is the em height; a positive one is the cell height, which for the
    // faces used here is close enough to the em height to be taken as it is.
    int pixels = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    font.setPixelSize(pixels > 0 ? pixels : kDefaultPixelSize);
    font.setWeight(lf.lfWeight >= 600 ? QFont::Bold : QFont::Normal);
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    font.setFixedPitch((lf.lfPitchAndFamily & 0x3) == FIXED_PITCH);
    // Kerning would make a text's width depend on its neighbours; the canvas measures and
    // draws character advances as a classic raster font does.
    font.setKerning(false);
    // Full hinting makes every advance a whole pixel, each rounded on its own, so a text is
    // as wide as the sum of its hinted glyphs, as with a raster font.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

}  // namespace

QString FaceNameOf(const LOGFONT& description)
{
    char name[sizeof description.lfFaceName + 1] = {};
    std::memcpy(name, description.lfFaceName, sizeof description.lfFaceName);
    return Big5ToQString(name);
}

namespace {

// The texts one handle keeps measures for; past this many it starts afresh.
constexpr std::size_t kMeasuredTextsPerFont = 256;
// The handles kept alive for reuse after their last holder let go: the fonts of the last few
// hundred descriptions in use (a banner cycle turns a handful of glyph fonts through 37
// angles).
constexpr std::size_t kKeptHandles = 512;

// Whether two descriptions hold the same 60 bytes; compared word by word, as this runs for
// every turned text.
bool SameDescription(const LOGFONT& a, const LOGFONT& b)
{
    static_assert(sizeof(LOGFONT) == 7 * sizeof(std::uint64_t) + sizeof(std::uint32_t));
    const char* p = reinterpret_cast<const char*>(&a);
    const char* q = reinterpret_cast<const char*>(&b);
    std::uint64_t difference = 0;
    for (int i = 0; i < 7; ++i) {
        std::uint64_t x, y;
        std::memcpy(&x, p + 8 * i, 8);
        std::memcpy(&y, q + 8 * i, 8);
        difference |= x ^ y;
    }
    std::uint32_t x, y;
    std::memcpy(&x, p + 56, 4);
    std::memcpy(&y, q + 56, 4);
    return difference == 0 && x == y;
}

// Equal descriptions yield the same handle. The most recently used handles stay alive here,
// least recently used going first, so that building "a new font" per call, as the drawing
// functions do, is a lookup; handles are keyed on the description's 60 bytes.
class HandleCache {
public:
    HFONT Get(const LOGFONT& description)
    {
        if (last_ && SameDescription(last_->Description(), description))
            return last_;
        const std::string_view key(reinterpret_cast<const char*>(&description), sizeof description);
        auto found = index_.find(key);
        if (found != index_.end()) {
            order_.splice(order_.begin(), order_, found->second);
        } else {
            order_.push_front(std::make_shared<const FontHandle>(description));
            const LOGFONT& kept = order_.front()->Description();
            index_.emplace(std::string_view(reinterpret_cast<const char*>(&kept), sizeof kept), order_.begin());
            if (order_.size() > kKeptHandles) {
                const LOGFONT& oldest = order_.back()->Description();
                index_.erase(std::string_view(reinterpret_cast<const char*>(&oldest), sizeof oldest));
                order_.pop_back();
            }
        }
        last_ = order_.front();
        return last_;
    }

private:
    std::list<HFONT> order_;  // most recently used first
    std::unordered_map<std::string_view, std::list<HFONT>::iterator> index_;
    HFONT last_;
};

}  // namespace

FontHandle::FontHandle(const LOGFONT& description)
    : description_(description), font_(QtFontFor(description))
{
    const QFontMetrics metrics(font_);
    ascent_ = metrics.ascent();
    descent_ = metrics.descent();
}

const TextMeasure& FontHandle::MeasureAnew(const char* text) const
{
    auto found = texts_.find(text);
    if (found == texts_.end()) {
        if (texts_.size() >= kMeasuredTextsPerFont) {
            texts_.clear();
            last_ = nullptr;
        }
        const QString unicode = Big5ToQString(text);
        const QFontMetrics metrics(font_);
        TextMeasure measure;
        measure.advance = metrics.horizontalAdvance(unicode);
        // Everything a drawing may touch: the box (filled by a solid brush) and the ink, which
        // may reach past the box, with a margin for smoothing; then turned about the corner.
        // A text of blanks or control characters has no ink, and Qt then reports an empty
        // rectangle far away, which must not count.
        QRect touched(0, 0, measure.advance, Height());
        const QRect ink = unicode.isEmpty() ? QRect() : metrics.boundingRect(unicode).translated(0, Ascent());
        if (!ink.isEmpty())
            touched = touched.united(ink);
        if (!touched.isEmpty()) {
            touched.adjust(-2, -2, 2, 2);
            QTransform turn;
            if (description_.lfEscapement != 0)
                turn.rotate(PainterTurn());
            measure.extent = turn.mapRect(QRectF(touched)).toAlignedRect().adjusted(-1, -1, 1, 1);
        }
        found = texts_.emplace(text, measure).first;
    }
    last_ = &*found;
    return found->second;
}

HFONT CreateFontIndirect(const LOGFONT* description)
{
    if (description == nullptr)
        return nullptr;
    static HandleCache cache;
    return cache.Get(*description);
}

int GetObject(const HFONT& font, int size, void* buffer)
{
    if (!font || buffer == nullptr || size <= 0)
        return 0;
    int n = size < int(sizeof(LOGFONT)) ? size : int(sizeof(LOGFONT));
    std::memcpy(buffer, &font->Description(), size_t(n));
    return n;
}
