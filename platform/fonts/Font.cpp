/*
 * Pairs a shared, immutable font handle with a colour. Since a handle cannot be altered, property
 * setters copy its description, change a field and hand the copy to Rebuild, which fetches a
 * handle for it and runs the owner's callback. Getters read the current handle's description, so
 * there is no second copy to keep in step.
 */
#include "platform/fonts/Font.h"

#include "platform/base/Big5.h"
#include "platform/fonts/FontHandle.h"

#include <cstring>

namespace {

constexpr int kPixelsPerInch = 96;
constexpr int kPointsPerInch = 72;

LOGFONT DefaultDescription()
{
    // Zero-filled because handles are matched on all 60 bytes, the unused tail of the face name
    // included.
    LOGFONT lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
    return lf;
}

// Rounds a / b to the nearest integer, halves away from zero.
int DivRound(int a, int b)
{
    int q = a / b, r = a % b;
    // Doubling the remainder tests for a half without fractions; b must be positive. The sign
    // comes from a, since q may be 0. Height -11 gives -792 / 96: q = -8, r = -24, 48 < 96, so
    // size 8. Size 8 gives 768 / 72: q = 10, r = 48, 96 >= 72, so 11 and height -11 again.
    if (2 * (r < 0 ? -r : r) >= b)
        q += (a < 0) ? -1 : 1;
    return q;
}

}  // namespace

TFont::TFont()
{
    LOGFONT lf = DefaultDescription();
    handle_ = CreateFontIndirect(&lf);
}

const LOGFONT& TFont::Description() const { return handle_->Description(); }

void TFont::Changed()
{
    if (OnChange)
        OnChange();
}

void TFont::Rebuild(LOGFONT description)
{
    description.lfEscapement = 0;
    description.lfOrientation = 0;
    handle_ = CreateFontIndirect(&description);
    Changed();
}

void TFont::SetHandle(HFONT handle)
{
    // Refusing null keeps handle_ set, which Description relies on.
    if (!handle)
        return;
    handle_ = std::move(handle);
    Changed();
}

void TFont::SetColor(TColor color)
{
    color_ = color;
    Changed();
}

std::string TFont::Name() const
{
    const LOGFONT& lf = Description();
    // A name filling all 32 bytes has no terminating zero, hence the bounded length.
    return std::string(lf.lfFaceName, strnlen(lf.lfFaceName, sizeof lf.lfFaceName));
}

void TFont::SetName(const std::string& name)
{
    LOGFONT lf = Description();
    std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
    // The face name keeps at most 31 bytes and its terminating zero, cut before a double-byte
    // character that would not fit whole.
    std::memcpy(lf.lfFaceName, name.data(), Big5PrefixLength(name, sizeof lf.lfFaceName - 1));
    Rebuild(lf);
}

int TFont::Height() const { return Description().lfHeight; }

void TFont::SetHeight(int height)
{
    LOGFONT lf = Description();
    lf.lfHeight = height;
    Rebuild(lf);
}

int TFont::Size() const { return -DivRound(Height() * kPointsPerInch, kPixelsPerInch); }

void TFont::SetSize(int size) { SetHeight(-DivRound(size * kPixelsPerInch, kPointsPerInch)); }

TFontStyles TFont::Style() const
{
    const LOGFONT& lf = Description();
    TFontStyles style = 0;
    if (lf.lfWeight >= kLeastBoldStyledWeight)
        style |= fsBold;
    if (lf.lfItalic)
        style |= fsItalic;
    if (lf.lfUnderline)
        style |= fsUnderline;
    if (lf.lfStrikeOut)
        style |= fsStrikeOut;
    return style;
}

void TFont::SetStyle(TFontStyles style)
{
    LOGFONT lf = Description();
    // The old weight is lost: a 600 font reads back without fsBold, so writing its style back
    // leaves it at 400.
    lf.lfWeight = (style & fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (style & fsItalic) ? 1 : 0;
    lf.lfUnderline = (style & fsUnderline) ? 1 : 0;
    lf.lfStrikeOut = (style & fsStrikeOut) ? 1 : 0;
    Rebuild(lf);
}

std::uint8_t TFont::Charset() const { return Description().lfCharSet; }

void TFont::SetCharset(std::uint8_t charset)
{
    LOGFONT lf = Description();
    lf.lfCharSet = charset;
    Rebuild(lf);
}

TFontPitch TFont::Pitch() const
{
    switch (Description().lfPitchAndFamily & 0x3) {
    case FIXED_PITCH:
        return fpFixed;
    case VARIABLE_PITCH:
        return fpVariable;
    default:
        return fpDefault;
    }
}

void TFont::SetPitch(TFontPitch pitch)
{
    LOGFONT lf = Description();
    std::uint8_t bits = pitch == fpFixed ? FIXED_PITCH : pitch == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
    lf.lfPitchAndFamily = std::uint8_t((lf.lfPitchAndFamily & ~0x3) | bits);
    Rebuild(lf);
}

void TFont::Assign(const TFont& source)
{
    // Set before Rebuild so that its single notification finds both colour and handle updated.
    color_ = source.color_;
    Rebuild(source.Description());
}
