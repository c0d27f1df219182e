/*
 * Turns booth-record's command line into RecordOptions. ReadArguments hands each option to its own
 * handler in the option table and a bare word to the show's check here. Rules that join several
 * options wait until all arguments are read, as they may come in any order; the first one broken
 * gives the error.
 */
#include "app/RecordArguments.h"

#include "app/OptionTable.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

// The options' lines come from the option table, but the show names and exit codes are written out
// here and must be kept in step by hand.
std::string RecordUsage()
{
    return "Usage: booth-record SHOW [--out DIR] [--gif FILE] [options]\n"
           "Renders one show of the booth without a display, through the same window, handlers and\n"
           "drawing code, on a virtual clock, and writes what the window would have shown.\n"
           "SHOW is clock, falling, banner (電機電通), president (總統好) or guest (New).\n"
           "\n" +
           OptionHelp(Program::BoothRecord) +
           "At least one of --out, --gif, --webp and --video is needed. Outputs are written under\n"
           "temporary names and put in place only when whole.\n"
           "\n"
           "Exit codes: 0 done; 1 an output could not be written, or the show failed; 2 a bad option,\n"
           "a bad output path, or a video format this FFmpeg cannot write.\n";
}

std::optional<RecordOptions> ParseRecordArguments(const std::vector<std::string>& args, std::string& error)
{
    RecordOptions options;
    // Needed because options.show already holds Banner by default and cannot tell whether a show
    // was named.
    bool haveShow = false;
    const bool read = ReadArguments(
        Program::BoothRecord, args,
        [&options](const OptionSpec& option, const std::string& value, std::string& e) {
            return option.record(options, value, e);
        },
        [&options, &haveShow](const std::string& argument, std::string& e) {
            if (haveShow) {
                e = "one show at a time: \"" + argument + "\" follows another";
                return false;
            }
            const std::optional<ShowId> show = ParseShowName(argument);
            if (!show) {
                e = UnknownShowError(argument);
                return false;
            }
            options.show = *show;
            haveShow = true;
            return true;
        },
        error);
    if (!read)
        return std::nullopt;
    // Help and version need no show or output, so they return before the rules below; a caller
    // must look at them first, as the rest is unchecked.
    if (options.help || options.version)
        return options;
    if (!haveShow) {
        error = "which show? give one of clock, falling, banner, president, guest (see booth-record --help)";
        return std::nullopt;
    }
    if (options.outDir.empty() && options.gifPath.empty() && options.webpPath.empty() && options.videoPath.empty()) {
        error = "nothing to write: give --out DIR, --gif FILE, --webp FILE or --video FILE";
        return std::nullopt;
    }
    // Compared in client area pixels, before zoom. Right and Bottom are exclusive: at width 1280 a
    // crop from 1000 may be 280 wide, not 281.
    if (options.crop) {
        const TRect& c = *options.crop;
        if (IsEmpty(c) || c.Right > options.width || c.Bottom > options.height) {
            error = "--crop " + std::to_string(c.Left) + "," + std::to_string(c.Top) + "," + std::to_string(c.Right - c.Left) +
                    "," + std::to_string(c.Bottom - c.Top) + " is " + (IsEmpty(c) ? "empty" : "outside the client area") +
                    " (" + std::to_string(options.width) + "x" + std::to_string(options.height) + ")";
            return std::nullopt;
        }
    }
    // Multiplied as doubles, with the whole client area even when a crop is given: width 1280
    // passes at zoom 12 (15360) and fails at 13 (16640).
    if (double(options.width) * options.zoom > 16384 || double(options.height) * options.zoom > 16384) {
        error = "--size " + std::to_string(options.width) + "x" + std::to_string(options.height) + " at --zoom " +
                std::to_string(options.zoom).substr(0, 4) + " makes frames larger than 16384 pixels a side";
        return std::nullopt;
    }
    // The stretch leaves out its end, so equal times would hold no frame.
    if (options.toMs && *options.toMs <= options.fromMs) {
        error = "--from " + std::to_string(long(options.fromMs)) + " is not before --to " + std::to_string(long(*options.toMs));
        return std::nullopt;
    }
    return options;
}

std::optional<VideoFormat> VideoFormatOf(const std::string& path)
{
    // Only the last extension counts, and a file named just ".mp4" has none, so it gives nothing.
    std::string extension = std::filesystem::path(path).extension().string();
    // Taken as unsigned char because std::tolower is undefined for negative values, which bytes of
    // UTF-8 may be in a plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == ".mp4")
        return VideoFormat::Mp4;
    if (extension == ".webm")
        return VideoFormat::WebM;
    return std::nullopt;
}
