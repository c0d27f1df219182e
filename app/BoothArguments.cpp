#include "app/BoothArguments.h"

#include "app/Arguments.h"

const char kBoothUsage[] =
    "Usage: booth [options]\n"
    "The animated-text show of the exhibition booth. With no options the window opens and waits\n"
    "for clicks on its panel.\n"
    "\n"
    "  --show SHOW           start a show once the window is up, as its button would:\n"
    "                        clock, falling, banner (電機電通), president (總統好), guest (New)\n"
    "  --repeat              check \"Repeat\" first (the banner shows run until it is cleared)\n"
    "  --no-repeat           clear \"Repeat\" first (a banner show runs one cycle)\n"
    "  --guest TEXT          type TEXT into the guest title box (what New spells)\n"
    "  --font FACE,HEIGHT,COLOR\n"
    "                        start with this display font, as the font chooser would set it:\n"
    "                        HEIGHT in pixels (negative: the character height), COLOR a\n"
    "                        classic colour name or #RRGGBB; e.g. \"全真顏體,-21,red\"\n"
    "  --fullscreen          full screen, without a window frame\n"
    "  --hide-cursor         no mouse pointer (a touchless kiosk)\n"
    "  --help                this text\n";

std::optional<BoothOptions> ParseBoothArguments(const std::vector<std::string>& args, std::string& error)
{
    BoothOptions options;
    ArgumentReader reader(args);
    while (!reader.Done()) {
        const std::string arg = reader.Next();
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--show") {
            const auto value = reader.Value(arg, error);
            if (!value)
                return std::nullopt;
            options.show.show = ParseShowName(*value);
            if (!options.show.show) {
                error = UnknownShowError(*value);
                return std::nullopt;
            }
        } else if (arg == "--repeat" || arg == "--no-repeat") {
            options.show.repeat = arg == "--repeat";
        } else if (arg == "--guest") {
            const auto value = reader.Value(arg, error);
            if (!value)
                return std::nullopt;
            options.show.guest = *value;
        } else if (arg == "--font") {
            const auto value = reader.Value(arg, error);
            if (!value)
                return std::nullopt;
            options.show.font = ParseFontSpec(*value, error);
            if (!options.show.font)
                return std::nullopt;
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--hide-cursor") {
            options.hideCursor = true;
        } else {
            error = "unknown option \"" + arg + "\" (see booth --help)";
            return std::nullopt;
        }
    }
    return options;
}
