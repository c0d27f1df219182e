#include "platform/fonts/FontHandle.h"

#include "platform/base/Big5.h"

#include <QFontMetrics>
#include <QTransform>

#include <cstring>

namespace {

// The texts one handle keeps measures for; past this many it starts afresh.
constexpr std::size_t kMeasuredTextsPerFont = 256;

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
    font.setWeight(lf.lfWeight >= kLeastBoldDrawnWeight ? QFont::Bold : QFont::Normal);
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
