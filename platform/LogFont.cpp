#include "platform/QtFont.h"

#include "platform/Big5.h"

#include <cstring>
#include <string>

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

FontHandle::FontHandle(const LOGFONT& description)
    : description_(description), font_(QtFontFor(description))
{
}

HFONT CreateFontIndirect(const LOGFONT* description)
{
    if (description == nullptr)
        return nullptr;
    return std::make_shared<const FontHandle>(*description);
}

int GetObject(const HFONT& font, int size, void* buffer)
{
    if (!font || buffer == nullptr || size <= 0)
        return 0;
    int n = size < int(sizeof(LOGFONT)) ? size : int(sizeof(LOGFONT));
    std::memcpy(buffer, &font->Description(), size_t(n));
    return n;
}
