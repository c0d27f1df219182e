#include "record/RecordArguments.h"

#include "app/Arguments.h"

#include <cstdlib>

const char kRecordUsage[] =
    "Usage: booth-record SHOW [--out DIR] [--gif FILE] [options]\n"
    "Renders one show of the booth without a display, through the same window, handlers and\n"
    "drawing code, on a virtual clock, and writes what the window would have shown.\n"
    "SHOW is clock, falling, banner (電機電通), president (總統好) or guest (New).\n"
    "\n"
    "  --out DIR             every presented frame as DIR/frame-00001.png, ... and\n"
    "                        DIR/timing.txt with each frame's display time in milliseconds\n"
    "  --gif FILE            the same frames as one looping animated GIF with those delays\n"
    "  --guest TEXT          the guest title New spells\n"
    "  --font FACE,HEIGHT,COLOR\n"
    "                        the display font, as the font chooser would set it\n"
    "  --cycles N            banner shows: cycles to record (default 1)\n"
    "  --seed N              the falling show's seed (default: the calendar time)\n"
    "  --size WxH            the client area, from 1x1 to 8192x8192 (default 1280x720)\n"
    "  --after SHOW          run SHOW first, unrecorded, so that its canvas state carries over\n"
    "  --help                this text\n"
    "At least one of --out and --gif is needed.\n";

namespace {

std::optional<long> WholeNumber(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return std::nullopt;
    return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

std::optional<RecordOptions> ParseRecordArguments(const std::vector<std::string>& args, std::string& error)
{
    RecordOptions options;
    bool haveShow = false;
    ArgumentReader reader(args);
    auto showNamed = [&error](const std::string& name) {
        const std::optional<ShowId> show = ParseShowName(name);
        if (!show)
            error = UnknownShowError(name);
        return show;
    };
    while (!reader.Done()) {
        const std::string arg = reader.Next();
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        }
        if (arg.rfind("--", 0) != 0) {
            if (haveShow) {
                error = "one show at a time: \"" + arg + "\" follows another";
                return std::nullopt;
            }
            const auto show = showNamed(arg);
            if (!show)
                return std::nullopt;
            options.show = *show;
            haveShow = true;
            continue;
        }
        if (arg != "--out" && arg != "--gif" && arg != "--guest" && arg != "--font" && arg != "--cycles" &&
            arg != "--seed" && arg != "--size" && arg != "--after") {
            error = "unknown option \"" + arg + "\" (see booth-record --help)";
            return std::nullopt;
        }
        const auto value = reader.Value(arg, error);
        if (!value)
            return std::nullopt;
        if (arg == "--out") {
            options.outDir = *value;
        } else if (arg == "--gif") {
            options.gifPath = *value;
        } else if (arg == "--guest") {
            options.options.guest = *value;
        } else if (arg == "--font") {
            options.options.font = ParseFontSpec(*value, error);
            if (!options.options.font)
                return std::nullopt;
        } else if (arg == "--cycles") {
            const auto n = WholeNumber(*value);
            if (!n || *n < 1 || *n > 10000) {
                error = "--cycles takes a whole number from 1 to 10000, not \"" + *value + "\"";
                return std::nullopt;
            }
            options.cycles = int(*n);
        } else if (arg == "--seed") {
            const auto n = WholeNumber(*value);
            if (!n) {
                error = "--seed takes a whole number from 0 to 999999999, not \"" + *value + "\"";
                return std::nullopt;
            }
            options.seed = unsigned(*n);
        } else if (arg == "--size") {
            const std::size_t x = value->find('x');
            const auto w = x == std::string::npos ? std::nullopt : WholeNumber(value->substr(0, x));
            const auto h = x == std::string::npos ? std::nullopt : WholeNumber(value->substr(x + 1));
            if (!w || !h) {
                error = "--size is WIDTHxHEIGHT in pixels, for example 1280x720, not \"" + *value + "\"";
                return std::nullopt;
            }
            if (*w < 1 || *h < 1 || *w > 8192 || *h > 8192) {
                error = "--size " + *value + " is outside 1x1 to 8192x8192";
                return std::nullopt;
            }
            options.width = int(*w);
            options.height = int(*h);
        } else if (arg == "--after") {
            options.after = showNamed(*value);
            if (!options.after)
                return std::nullopt;
        }
    }
    if (!haveShow) {
        error = "which show? give one of clock, falling, banner, president, guest (see booth-record --help)";
        return std::nullopt;
    }
    if (options.outDir.empty() && options.gifPath.empty()) {
        error = "nothing to write: give --out DIR, --gif FILE or both";
        return std::nullopt;
    }
    return options;
}
