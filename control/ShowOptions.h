#pragma once
// The show options both executables take: the shows by name, repeat, the guest title, the
// display font. One parser for booth and booth-record.
#include "platform/base/Colors.h"
#include "shows/BannerShows.h"

#include <cstddef>
#include <optional>
#include <string>

class TButton;
class TForm1;

enum class ShowId { Clock, Falling, Banner, President, Guest };

// "clock", "falling", "banner" (電機電通), "president" (總統好), "guest" (New).
std::optional<ShowId> ParseShowName(const std::string& name);
const char* ShowName(ShowId show);
// The one line that says a name is no show, and which names are.
std::string UnknownShowError(const std::string& name);
// The panel button that runs the show.
TButton* ButtonFor(TForm1& form, ShowId show);
// The show whose panel button carries `caption` (Big5); nothing for any other caption.
std::optional<ShowId> ShowCaptioned(TForm1& form, const std::string& caption);
// Which banner show the show is (banner, president and guest run in cycles); nothing for the
// clock and falling shows.
std::optional<BannerShow> BannerShowOf(ShowId show);
// The message-loop turns of one cycle of the show; 0 for a show that does not run in cycles.
int TurnsPerCycle(ShowId show);

// A colour by one of the sixteen classic names (in any case) or as #RRGGBB; nothing for
// anything else.
std::optional<TColor> ParseColour(const std::string& text);
// The colour's classic name in lower case, or #rrggbb when it has none.
std::string ColourName(TColor colour);

// A guest title or a font's face name from anywhere (the command line, a settings file, the
// guests file, a command) is at most this many characters: more than a banner can show is no
// title, and every log line, status and table that carries one stays small.
constexpr std::size_t kLongestTitle = 64;
// Nothing when the UTF-8 text is at most kLongestTitle characters (code points, whatever bytes
// each takes) and holds no NUL; otherwise one line saying what is wrong. Such a text is
// refused, never cut.
std::string TitleError(const std::string& utf8Title);
std::string FaceError(const std::string& utf8Face);

// A display font as "FACE,HEIGHT,COLOR": the face name (UTF-8); the height as the font
// chooser stores it (negative: the character height in pixels), from -2000 to 2000 but not 0
// (the chooser's 999 points are -1332); and a colour, one of the sixteen classic names
// (black, maroon, green, olive, navy, purple, teal, gray, silver, red, lime, yellow, blue,
// fuchsia, aqua, white) or #RRGGBB.
struct FontSpec {
    std::string face;  // Big5
    int height = 0;
    TColor colour = 0;

    bool operator==(const FontSpec&) const = default;
};
// The font, or nothing with `error` saying what is wrong (a face longer than FaceError allows
// included).
std::optional<FontSpec> ParseFontSpec(const std::string& text, std::string& error);

// A zoom given on the command line: a number from 1 to 4, fractions allowed ("1.5"); nothing,
// with `error` saying what is wrong (and that "fit" is allowed, when `fitToo`), for anything
// else.
std::optional<double> ParseZoom(const std::string& text, std::string& error, bool fitToo = false);

struct ShowOptions {
    std::optional<bool> repeat;
    std::optional<std::string> guest;  // UTF-8, as typed on the command line
    std::optional<FontSpec> font;

    bool operator==(const ShowOptions&) const = default;
};

// Sets what the options give on a form not yet shown, as a user would: checks or clears
// "Repeat", types the guest title into the combo box and puts the display font in the font
// chooser's font, which the window's first activation puts on both canvases. Returns false
// when the guest title held characters code page 950 cannot hold (they became "?").
bool ApplyShowOptions(TForm1& form, const ShowOptions& options);
