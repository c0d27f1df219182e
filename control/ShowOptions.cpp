/*
 * Translates between the text of show options and their values, and sets those values on the form.
 * The table of names serves lookup in both directions, the error for an unknown show and the
 * search by caption, so these agree on which shows exist. Two switches tie each show to its button
 * and to its banner, and the playlist's rule on cycle counts rests on the second. The parsers only
 * check and convert; ApplyShowOptions alone changes the form.
 */
#include "control/ShowOptions.h"

#include "main_form/MainForm.h"
#include "platform/base/Big5.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct NamedShow {
    const char* name;
    ShowId show;
};
// The order here is the order in which UnknownShowError lists the names. A show without a row
// cannot be parsed, and its ShowName is empty.
constexpr NamedShow kShows[] = {
    {"clock", ShowId::Clock},         {"falling", ShowId::Falling}, {"banner", ShowId::Banner},
    {"president", ShowId::President}, {"guest", ShowId::Guest},
};

std::string Lower(std::string text)
{
    // The cast is needed because std::tolower is undefined for negative values other than EOF,
    // which bytes past 0x7F are where char is signed.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The code points of UTF-8 text: its bytes but those that continue a character (10xxxxxx).
std::size_t CodePoints(const std::string& utf8)
{
    // "電機" is six bytes, of which four are continuation bytes, so it counts as 2.
    std::size_t count = 0;
    for (const char byte : utf8)
        count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return count;
}

// A NUL would end the text wherever it goes on as a C string (drawing, fonts), so that what is
// shown would be cut there: a text holding one is refused.
std::string TextError(const char* what, const std::string& utf8)
{
    if (utf8.find('\0') != std::string::npos)
        return std::string(what) + " holds a NUL character (U+0000)";
    // The limit is on characters, not bytes: 64 characters of three bytes each pass although they
    // take 192 bytes.
    const std::size_t length = CodePoints(utf8);
    if (length <= kLongestTitle)
        return {};
    return std::string(what) + " is " + std::to_string(length) + " characters long; it may be at most " +
           std::to_string(kLongestTitle);
}

}  // namespace

std::string TitleError(const std::string& utf8Title) { return TextError("the guest title", utf8Title); }
std::string FaceError(const std::string& utf8Face) { return TextError("the font's face name", utf8Face); }

std::optional<TColor> ParseColour(const std::string& text)
{
    const std::string name = Lower(text);
    for (const NamedColour& c : kClassicColours)
        if (name == Lower(c.name))
            return c.colour;
    // With the length and digits checked first, std::strtoul cannot fail or overflow. The name is
    // already in lower case, so "#FF8000" passes too.
    if (name.size() == 7 && name[0] == '#' && name.find_first_not_of("0123456789abcdef", 1) == std::string::npos) {
        const unsigned long rgb = std::strtoul(name.c_str() + 1, nullptr, 16);
        // Each cast keeps the low byte of the shifted value: for #ff8000 the shifts give 0xff,
        // 0xff80 and 0xff8000, and the casts leave 0xff, 0x80 and 0x00.
        return RGB(std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb));
    }
    return std::nullopt;
}

std::string ColourName(TColor colour)
{
    for (const NamedColour& c : kClassicColours)
        if (c.colour == colour)
            return Lower(c.name);
    // Exactly "#rrggbb" and its closing NUL.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    return text;
}


std::optional<ShowId> ParseShowName(const std::string& name)
{
    // The comparison is exact, unlike that of colours: "Banner" is an unknown show.
    for (const NamedShow& s : kShows)
        if (name == s.name)
            return s.show;
    return std::nullopt;
}

const char* ShowName(ShowId show)
{
    for (const NamedShow& s : kShows)
        if (show == s.show)
            return s.name;
    return "";
}

std::string UnknownShowError(const std::string& name)
{
    std::string names;
    for (const NamedShow& s : kShows)
        names += std::string(names.empty() ? "" : ", ") + s.name;
    return "unknown show \"" + name + "\"; the shows are " + names;
}

TButton* ButtonFor(TForm1& form, ShowId show)
{
    // ShowCaptioned uses the result without a test for null, so a show added to kShows needs a
    // case here as well.
    switch (show) {
    case ShowId::Clock: return form.Button1;
    case ShowId::Falling: return form.Button2;
    case ShowId::Banner: return form.Button3;
    case ShowId::President: return form.BitBtn2;
    case ShowId::Guest: return form.bbtnNew;
    }
    return nullptr;
}

std::optional<ShowId> ShowCaptioned(TForm1& form, const std::string& caption)
{
    for (const NamedShow& s : kShows)
        if (ButtonFor(form, s.show)->Caption() == caption)
            return s.show;
    return std::nullopt;
}

std::optional<BannerShow> BannerShowOf(ShowId show)
{
    // This choice decides what RunsInCycles and TurnsPerCycle answer, so a new show that runs in
    // cycles must be given its banner here.
    switch (show) {
    case ShowId::Banner: return BannerShow::Department;
    case ShowId::President: return BannerShow::President;
    case ShowId::Guest: return BannerShow::Guest;
    case ShowId::Clock:
    case ShowId::Falling: break;
    }
    return std::nullopt;
}

int TurnsPerCycle(ShowId show)
{
    const std::optional<BannerShow> banner = BannerShowOf(show);
    return banner ? CycleShapeOf(*banner).messageLoopTurns : 0;
}

std::optional<FontSpec> ParseFontSpec(const std::string& text, std::string& error)
{
    // The face may hold commas: the height and the colour are the last two fields.
    const std::size_t colourComma = text.rfind(',');
    // A comma at position 0 leaves no room for another before it, and `colourComma - 1` would wrap
    // round to npos and search the whole text again.
    const std::size_t heightComma = colourComma == std::string::npos || colourComma == 0 ? std::string::npos
                                                                                           : text.rfind(',', colourComma - 1);
    if (heightComma == std::string::npos) {
        error = "a font is FACE,HEIGHT,COLOR (for example \"全真顏體,-21,red\")";
        return std::nullopt;
    }
    FontSpec font;
    const std::string face = text.substr(0, heightComma);
    // For "A,B,-21,red" the commas found are at 7 and 3, so the face is "A,B", the height the 3
    // characters from 4, "-21", and the colour "red".
    const std::string height = text.substr(heightComma + 1, colourComma - heightComma - 1);
    const std::string colour = text.substr(colourComma + 1);
    if (face.empty()) {
        error = "the font's face name is empty";
        return std::nullopt;
    }
    if (const std::string tooLong = FaceError(face); !tooLong.empty()) {
        error = tooLong;
        return std::nullopt;
    }
    char* end = nullptr;
    const long value = std::strtol(height.c_str(), &end, 10);
    // `*end` catches trailing characters as in "21px". An empty height needs its own test, since
    // there `end` already stands at the closing NUL. A number too large for long comes back as the
    // nearest limit of long and fails the range.
    if (height.empty() || *end != '\0' || value == 0 || value < -2000 || value > 2000) {
        error = "the font's height \"" + height + "\" is not a whole number from -2000 to 2000 other than 0";
        return std::nullopt;
    }
    const std::optional<TColor> parsed = ParseColour(colour);
    if (!parsed) {
        error = "the font's colour \"" + colour + "\" is neither a classic colour name nor #RRGGBB";
        return std::nullopt;
    }
    font.face = Utf8ToBig5(face);
    font.height = int(value);
    font.colour = *parsed;
    return font;
}

std::optional<double> ParseZoom(const std::string& text, std::string& error, bool fitToo)
{
    char* end = nullptr;
    const double zoom = std::strtod(text.c_str(), &end);
    // std::strtod also takes signs, exponents, hexadecimal, "inf" and "nan"; the test of the
    // characters leaves plain decimals only, so "1.5" passes and "1e0" does not.
    const bool number = !text.empty() && *end == '\0' && text.find_first_not_of("0123456789.") == std::string::npos;
    if (!number || !(zoom >= 1.0 && zoom <= 4.0)) {
        error = std::string("--zoom takes a number from 1 to 4 (fractions allowed)") + (fitToo ? " or fit" : "") + ", not \"" +
                text + "\"";
        return std::nullopt;
    }
    return zoom;
}

bool ApplyShowOptions(TForm1& form, const ShowOptions& options)
{
    // Stays true when no guest title is given, so false speaks of the title alone.
    bool lossless = true;
    // An option that was not given leaves its control as it stands, which is why `repeat` tells
    // "off" from "not given".
    if (options.repeat)
        form.chkRepeat->SetChecked(*options.repeat);
    if (options.guest)
        form.cBoxGuest->SetText(Utf8ToBig5(*options.guest, &lossless));
    if (options.font) {
        // A reference, so the setters change the dialog's own font and not a copy.
        TFont& font = form.FontDialog1->Font;
        font.SetName(options.font->face);
        font.SetHeight(options.font->height);
        font.SetColor(options.font->colour);
    }
    return lossless;
}
