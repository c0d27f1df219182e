/*
 * Turns the command line of booth-record into a RecordOptions, or into an error message and no
 * value. One pass over the arguments takes the show's name and the options in any order, checking
 * each value by itself as it is read; a repeated option overrides the earlier one, while a second
 * show is refused. Checks that involve several options, such as the crop against the size, wait
 * until the pass is over. Help and version end the parsing at once.
 */
#include "record/RecordArguments.h"

#include "app/Arguments.h"
#include "record/VideoOutput.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

const char kRecordUsage[] =
    "Usage: booth-record SHOW [--out DIR] [--gif FILE] [options]\n"
    "Renders one show of the booth without a display, through the same window, handlers and\n"
    "drawing code, on a virtual clock, and writes what the window would have shown.\n"
    "SHOW is clock, falling, banner (電機電通), president (總統好) or guest (New).\n"
    "\n"
    "  --out DIR             every presented frame as DIR/frame-00001.png, ... and\n"
    "                        DIR/timing.txt with each frame's display time in milliseconds;\n"
    "                        a DIR of an earlier recording is replaced whole\n"
    "  --gif FILE            one looping animated GIF, at most 50 frames a second, no delay\n"
    "                        below 2 hundredths, so that it plays at the booth's speed\n"
    "  --webp FILE           one looping animated WebP, lossless, every frame at its time\n"
    "  --video FILE          a video, every frame at its time: FILE.mp4 (H.264) or\n"
    "                        FILE.webm (VP9)\n"
    "  --crop X,Y,W,H        write only this part of the client area\n"
    "  --from MS, --to MS    write only this stretch of the show's timeline (the show still\n"
    "                        runs whole); times in the outputs count from --from\n"
    "  --guest TEXT          the guest title New spells\n"
    "  --font FACE,HEIGHT,COLOR\n"
    "                        the display font, as the font chooser would set it\n"
    "  --cycles N            banner shows: cycles to record (default 1)\n"
    "  --seed N              the falling show's seed (default: the calendar time)\n"
    "  --size WxH            the client area, from 1x1 to 8192x8192 (default 1280x720)\n"
    "  --zoom Z              draw at Z times the resolution, from 1 to 4 (fractions too):\n"
    "                        the frames are Z times the size, the shows as sharp\n"
    "  --after SHOW          run SHOW first, unrecorded, so that its canvas state carries over\n"
    "  --help                this text\n"
    "  --version             the version\n"
    "At least one of --out, --gif, --webp and --video is needed. Outputs are written under\n"
    "temporary names and put in place only when whole.\n"
    "\n"
    "Exit codes: 0 done; 1 an output could not be written, or the show failed; 2 a bad option,\n"
    "a bad output path, or a video format this FFmpeg cannot write.\n";

namespace {

// Digits only: a sign, a space, a decimal point or an empty text gives no value. At most nine
// digits are taken, so the result, up to 999999999, fits a 32-bit long; leading zeros count
// towards the nine.
std::optional<long> WholeNumber(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return std::nullopt;
    return std::strtol(text.c_str(), nullptr, 10);
}

// "X,Y,W,H" in pixels of the client area.
std::optional<TRect> ParseCrop(const std::string& text)
{
    long values[4];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(',', start);
        // The first three numbers must be followed by a comma and the fourth must not: "0,0,900"
        // fails at the third number and "0,0,900,660,5" at the fourth.
        if ((i < 3) != (comma != std::string::npos))
            return std::nullopt;
        const auto value = WholeNumber(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!value || *value > 100000)  // far past the largest client area; sums stay in range
            return std::nullopt;
        values[i] = *value;
        // After the fourth number there is no comma and this wraps round to 0, but the loop ends
        // there and start is not used again.
        start = comma + 1;
    }
    // Width and height become right and bottom edges: "10,20,300,200" gives left 10, top 20, right
    // 310, bottom 220.
    return Rect(int(values[0]), int(values[1]), int(values[0] + values[2]), int(values[1] + values[3]));
}

}  // namespace

std::optional<RecordOptions> ParseRecordArguments(const std::vector<std::string>& args, std::string& error)
{
    RecordOptions options;
    bool haveShow = false;
    ArgumentReader reader(args);
    // Shared by the show itself and --after, so that both take the same names and report an
    // unknown one alike.
    auto showNamed = [&error](const std::string& name) {
        const std::optional<ShowId> show = ParseShowName(name);
        if (!show)
            error = UnknownShowError(name);
        return show;
    };
    while (!reader.Done()) {
        const std::string arg = reader.Next();
        // Returns before the checks at the end, so that help and version need neither a show nor
        // an output. Arguments after them are not looked at, but a mistake before them is still
        // reported.
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            return options;
        }
        if (arg == "--version") {
            options.version = true;
            return options;
        }
        // Anything that does not begin with two dashes is taken as a show's name, so a stray "-x"
        // is reported as an unknown show, not as an unknown option.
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
        // Every option that takes a value. A new one needs both an entry here and a branch below:
        // without the entry it is refused as unknown, and without the branch its value is read and
        // silently dropped.
        static const char* const kValued[] = {"--out",  "--gif",  "--webp", "--video", "--guest", "--font",  "--cycles",
                                              "--seed", "--size", "--crop", "--from",  "--to",    "--after", "--zoom"};
        // Checked before a value is asked for, so that a misspelt option at the end of the line is
        // called unknown rather than short of a value.
        if (std::find(std::begin(kValued), std::end(kValued), arg) == std::end(kValued)) {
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
        } else if (arg == "--webp") {
            options.webpPath = *value;
        } else if (arg == "--video") {
            options.videoPath = *value;
            // The format follows from the file's name, so a wrong one is refused here, before any
            // show is run.
            if (!VideoOutput::FormatOf(*value)) {
                error = "--video writes FILE.mp4 (H.264) or FILE.webm (VP9), not \"" + *value + "\"";
                return std::nullopt;
            }
        } else if (arg == "--crop") {
            // Only the form is checked here; --size may still follow, so whether the crop fits is
            // decided after the loop.
            options.crop = ParseCrop(*value);
            if (!options.crop) {
                error = "--crop is X,Y,WIDTH,HEIGHT in pixels, for example 0,0,900,660, not \"" + *value + "\"";
                return std::nullopt;
            }
        } else if (arg == "--from" || arg == "--to") {
            // Both options share the reading and the message. For --to, emplace first makes the
            // optional hold a value, which is then assigned; without --to it stays empty, and the
            // end is left open.
            const auto ms = WholeNumber(*value);
            if (!ms) {
                error = arg + " takes a time in milliseconds from 0 to 999999999, not \"" + *value + "\"";
                return std::nullopt;
            }
            (arg == "--from" ? options.fromMs : options.toMs.emplace()) = double(*ms);
        } else if (arg == "--guest") {
            options.options.guest = *value;
        } else if (arg == "--font") {
            // The parser fills in the error itself, so nothing is added to it here.
            options.options.font = ParseFontSpec(*value, error);
            if (!options.options.font)
                return std::nullopt;
        } else if (arg == "--cycles") {
            const auto n = WholeNumber(*value);
            // Zero is a whole number too, so the lower bound needs its own test.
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
            // Split at the first "x": "1280x720x2" leaves "720x2" for the height, which is not a
            // whole number. Without an "x" both halves are empty and the same message is given.
            const std::size_t x = value->find('x');
            const auto w = x == std::string::npos ? std::nullopt : WholeNumber(value->substr(0, x));
            const auto h = x == std::string::npos ? std::nullopt : WholeNumber(value->substr(x + 1));
            if (!w || !h) {
                error = "--size is WIDTHxHEIGHT in pixels, for example 1280x720, not \"" + *value + "\"";
                return std::nullopt;
            }
            // A well-formed size out of range gets a message of its own, so that "0x720" is not
            // blamed on its form.
            if (*w < 1 || *h < 1 || *w > 8192 || *h > 8192) {
                error = "--size " + *value + " is outside 1x1 to 8192x8192";
                return std::nullopt;
            }
            options.width = int(*w);
            options.height = int(*h);
        } else if (arg == "--zoom") {
            const std::optional<double> zoom = ParseZoom(*value, error);
            if (!zoom)
                return std::nullopt;
            options.zoom = *zoom;
        } else if (arg == "--after") {
            options.after = showNamed(*value);
            if (!options.after)
                return std::nullopt;
        }
    }
    // From here on the options are checked together, which is possible only now that all have been
    // read, in whatever order they came.
    if (!haveShow) {
        error = "which show? give one of clock, falling, banner, president, guest (see booth-record --help)";
        return std::nullopt;
    }
    if (options.outDir.empty() && options.gifPath.empty() && options.webpPath.empty() && options.videoPath.empty()) {
        error = "nothing to write: give --out DIR, --gif FILE, --webp FILE or --video FILE";
        return std::nullopt;
    }
    // Left and top cannot be negative, as a sign is not accepted, so only the far edges are
    // compared. They are held against the size before zooming: 0,0,900,660 fits 1280x720 but not
    // 800x600, where 900 is past the right edge.
    if (options.crop) {
        const TRect& c = *options.crop;
        if (IsEmpty(c) || c.Right > options.width || c.Bottom > options.height) {
            // The message gives width and height again, taken back from the edges, so that it
            // shows the crop as it was typed.
            error = "--crop " + std::to_string(c.Left) + "," + std::to_string(c.Top) + "," + std::to_string(c.Right - c.Left) +
                    "," + std::to_string(c.Bottom - c.Top) + " is " + (IsEmpty(c) ? "empty" : "outside the client area") +
                    " (" + std::to_string(options.width) + "x" + std::to_string(options.height) + ")";
            return std::nullopt;
        }
    }
    // Size and zoom are each within their own range but can be too much together: 8192 at zoom 2
    // makes 16384 and passes, at zoom 3 it makes 24576 and is refused. The product is taken as a
    // double because zoom may be a fraction.
    if (double(options.width) * options.zoom > 16384 || double(options.height) * options.zoom > 16384) {
        error = "--size " + std::to_string(options.width) + "x" + std::to_string(options.height) + " at --zoom " +
                std::to_string(options.zoom).substr(0, 4) + " makes frames larger than 16384 pixels a side";
        return std::nullopt;
    }
    // Equal times are refused as well, since the stretch between them would hold nothing. Without
    // --to there is nothing to compare, and any --from is accepted here.
    if (options.toMs && *options.toMs <= options.fromMs) {
        error = "--from " + std::to_string(long(options.fromMs)) + " is not before --to " + std::to_string(long(*options.toMs));
        return std::nullopt;
    }
    return options;
}
