#include "app/BoothArguments.h"

#include "app/Arguments.h"

#include <cmath>
#include <cstdlib>

const char kBoothUsage[] =
    "Usage: booth [options]\n"
    "The animated-text show of the exhibition booth. With no options the window opens and waits\n"
    "for clicks on its panel.\n"
    "\n"
    "  --show LIST           start shows once the window is up, one after the other, each as\n"
    "                        its button would: clock, falling, banner (電機電通),\n"
    "                        president (總統好), guest (New); a banner show may carry a count\n"
    "                        of cycles, e.g. \"banner:3,falling,clock,guest:2\". In a list of\n"
    "                        more than one, a banner show runs its count (1 when none)\n"
    "  --loop                play the list over again without end\n"
    "  --repeat              check \"Repeat\" first (a single banner show runs until it is cleared)\n"
    "  --no-repeat           clear \"Repeat\" first (a single banner show runs one cycle)\n"
    "  --guest TEXT          type TEXT into the guest title box (what New spells)\n"
    "  --guests FILE         guest titles, one a line (UTF-8): each guest show takes the next\n"
    "  --font FACE,HEIGHT,COLOR\n"
    "                        start with this display font, as the font chooser would set it:\n"
    "                        HEIGHT in pixels (negative: the character height), COLOR a\n"
    "                        classic colour name or #RRGGBB; e.g. \"全真顏體,-21,red\"\n"
    "  --message-seconds S   a box of a show started by --show answers itself with OK after S\n"
    "                        seconds (0 to 3600, default 5); clicked shows wait for a person\n"
    "  --fullscreen          full screen, without a window frame\n"
    "  --zoom Z              the shows and the panel Z times as large, drawn at that resolution:\n"
    "                        a number from 1 to 4 (fractions allowed), or fit: the largest, in\n"
    "                        steps of 0.25, at which the shows fit the screen; on top of the\n"
    "                        desktop's own scaling\n"
    "  --screen S            open on screen S: its number from 0, or its name (such as HDMI-1);\n"
    "                        when it goes away the booth moves to another and fits there\n"
    "  --hide-cursor         no mouse pointer (a touchless kiosk)\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "\n"
    "Shows started by --show run unattended: an error in one is logged, not boxed, and ends the\n"
    "booth. The screen is kept awake while any show runs. Every event is logged on standard\n"
    "error.\n"
    "\n"
    "Exit codes: 0 closed; 1 a fatal error; 2 a bad option; 3 no display to open;\n"
    "4 the window was destroyed by another program.\n";

std::optional<BoothOptions> ParseBoothArguments(const std::vector<std::string>& args, std::string& error)
{
    BoothOptions options;
    ArgumentReader reader(args);
    while (!reader.Done()) {
        const std::string arg = reader.Next();
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--repeat" || arg == "--no-repeat") {
            options.show.repeat = arg == "--repeat";
        } else if (arg == "--loop") {
            options.loop = true;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--hide-cursor") {
            options.hideCursor = true;
        } else if (arg == "--show" || arg == "--guest" || arg == "--guests" || arg == "--font" ||
                   arg == "--message-seconds" || arg == "--zoom" || arg == "--screen") {
            const auto value = reader.Value(arg, error);
            if (!value)
                return std::nullopt;
            if (arg == "--show") {
                const auto playlist = ParsePlaylist(*value, error);
                if (!playlist)
                    return std::nullopt;
                options.playlist = *playlist;
            } else if (arg == "--guest") {
                options.show.guest = *value;
            } else if (arg == "--guests") {
                options.guestsFile = *value;
            } else if (arg == "--zoom") {
                options.zoomFit = *value == "fit";
                if (!options.zoomFit) {
                    const std::optional<double> zoom = ParseZoom(*value, error, true);
                    if (!zoom)
                        return std::nullopt;
                    options.zoom = *zoom;
                }
            } else if (arg == "--screen") {
                if (value->empty()) {
                    error = "--screen takes a screen's number from 0 or its name";
                    return std::nullopt;
                }
                options.screen = *value;
            } else if (arg == "--font") {
                options.show.font = ParseFontSpec(*value, error);
                if (!options.show.font)
                    return std::nullopt;
            } else {
                char* end = nullptr;
                const double seconds = std::strtod(value->c_str(), &end);
                if (value->empty() || *end != '\0' || !(seconds >= 0 && seconds <= 3600)) {
                    error = "--message-seconds takes a number of seconds from 0 to 3600, not \"" + *value + "\"";
                    return std::nullopt;
                }
                options.answerAfter = std::chrono::milliseconds(std::lround(seconds * 1000));
            }
        } else {
            error = "unknown option \"" + arg + "\" (see booth --help)";
            return std::nullopt;
        }
    }
    if (options.loop && options.playlist.empty()) {
        error = "--loop plays the list of --show; give one";
        return std::nullopt;
    }
    return options;
}
