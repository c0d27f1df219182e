/*
 * Describes the command-line options of booth, booth-record and booth-hall in one constant table
 * and derives the argument reading, the help text and the bash completion from it, so that the
 * three cannot drift apart. Each entry carries a mask of the programs that take it, its texts, the
 * kind of its value, and one handler per program that checks the value text and stores it in that
 * program's options. ReadArguments walks the arguments, finds each entry and hands it with its
 * value to the caller's callback; it does not call the handlers itself. The table holds no
 * changing state: results go into the caller's options, and a failure is a false return with the
 * reason in the caller's error string.
 */
#include "app/OptionTable.h"

#include "remote/hall/HallMessage.h"
#include "remote/hall/IsoInstant.h"
#include "control/Playlist.h"
#include "platform/base/TerminalColumns.h"
#include "remote/http/ControlHttpServer.h"
#include "remote/hall/MqttLink.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace {

// These bits are combined in the third column of the table. An entry has a non-null handler
// exactly for the programs named in its mask, and the handler columns stand in the order booth,
// booth-record, booth-hall; keep mask and handlers in step when adding an option. Left-out
// trailing handlers are null.
constexpr unsigned kBooth = unsigned(Program::Booth);
constexpr unsigned kRecord = unsigned(Program::BoothRecord);
// Booth and booth-record only; options that booth-hall takes too add kHall to it, as --help does.
constexpr unsigned kBoth = kBooth | kRecord;
constexpr unsigned kHall = unsigned(Program::BoothHall);
// Marks options that may also stand in the settings file. Actions that belong to a single run,
// such as --control-url, --report or --help, go without it.
constexpr unsigned kFile = kInSettingsFile;

// Reads a text made of digits only, so a sign, a blank or a decimal point gives no value, as does
// the empty text. Leading zeros are accepted but count towards the nine digits: "007" is 7, while
// "0000000001" is refused.
std::optional<long> WholeNumber(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return std::nullopt;
    // At most nine digits reach this point, so the largest result is 999999999. That fits a 32-bit
    // long, and strtol cannot overflow here.
    return std::strtol(text.c_str(), nullptr, 10);
}

// Shared by the booth's and the hall's --mqtt handlers, which both keep their broker settings in
// an MqttOptions. A refused URL leaves the options as they were.
bool TakeBrokerUrl(MqttOptions& options, const std::string& url, std::string& error)
{
    // Needed only as the target of the parse: it is dropped afterwards and the URL is stored as
    // text.
    MqttLink::Broker broker;
    if (!MqttLink::ParseUrl(url, broker, error)) {
        // The parser's reason does not say which option was at fault, so the option's name is put
        // in front. The other helpers here do the same.
        error = "--mqtt: " + error;
        return false;
    }
    options.url = url;
    return true;
}

// Checks before it stores, so after a failure the earlier prefix, or the default, is still in
// place.
bool TakePrefix(MqttOptions& options, const std::string& prefix, std::string& error)
{
    if (!CheckTopicPrefix(prefix, error)) {
        error = "--mqtt-prefix: " + error;
        return false;
    }
    options.prefix = prefix;
    return true;
}

// The option's name is a parameter because one rule serves two options: the booth's own --booth-id
// and the hall's --booth, which names the booth to address.
bool TakeBoothId(std::string& id, const char* option, const std::string& value, std::string& error)
{
    if (!CheckBoothId(value, error)) {
        error = std::string(option) + ": " + error;
        return false;
    }
    id = value;
    return true;
}

// One group's name, or in a booth's settings a list of them split by ','; each once.
bool TakeGroups(std::vector<std::string>& groups, const std::string& value, std::string& error)
{
    // Names are added to what the vector already holds, so giving the option again extends the
    // list. Names ahead of a refused one have been added by the time false is returned. For
    // example "a, b,a" adds "a" and "b".
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = value.find(',', start);
        std::string name = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t first = name.find_first_not_of(' ');
        // Blanks around a name are trimmed, spaces only. An item that is empty or all spaces has
        // no first character to cut from, and substr at npos would throw, so it becomes an empty
        // name and goes to the check below like the others.
        name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
        if (!CheckGroupName(name, error)) {
            error = "--group: " + error;
            return false;
        }
        // The search covers the whole vector, so a name from an earlier --group is not added twice
        // either. The order of first mention is kept.
        if (std::find(groups.begin(), groups.end(), name) == groups.end())
            groups.push_back(name);
        if (comma == std::string::npos)
            return true;
        // Reached only when a comma was found, so the sum cannot wrap. A comma at the end of the
        // value leads to one more round with an empty name.
        start = comma + 1;
    }
}

// "X,Y,W,H" in pixels of the client area.
std::optional<TRect> ParseCrop(const std::string& text)
{
    // Holds X, Y, W and H in the order of the text. Each is a whole number without sign, so a
    // negative offset is refused.
    long values[4];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(',', start);
        // The first three numbers must be followed by a comma and the fourth must not, so three or
        // five numbers fail here rather than being read in part.
        if ((i < 3) != (comma != std::string::npos))
            return std::nullopt;
        const auto value = WholeNumber(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!value || *value > 100000)  // far past the largest client area; sums stay in range
            return std::nullopt;
        values[i] = *value;
        // After the fourth number comma is npos and this wraps to 0, which does no harm because
        // the loop ends there.
        start = comma + 1;
    }
    // The text gives a width and a height, while the rectangle is built from its right and bottom
    // edges: "10,20,300,200" becomes 10, 20, 310, 220. With each value at most 100000 a sum is at
    // most 200000 and fits an int.
    return Rect(int(values[0]), int(values[1]), int(values[0] + values[2]), int(values[1] + values[3]));
}

// Touches the error only when the name is unknown, so a caller can return the result's has_value()
// as its own success.
std::optional<ShowId> ShowNamed(const std::string& name, std::string& error)
{
    const std::optional<ShowId> show = ParseShowName(name);
    if (!show)
        error = UnknownShowError(name);
    return show;
}

bool TakeFont(std::optional<FontSpec>& font, const std::string& value, std::string& error)
{
    // The result is assigned before it is tested, so unlike the other helpers a refused value also
    // clears a font set earlier. The caller must stop on false rather than go on with the options.
    font = ParseFontSpec(value, error);
    if (!font)
        error = "--font: " + error;
    return font.has_value();
}

bool TakeGuest(std::optional<std::string>& guest, const std::string& value, std::string& error)
{
    // TitleError reports through its text: an empty one means that the title is accepted. An empty
    // guest title that passes is stored as a present value, which differs from the option not
    // being given.
    if (const std::string tooLong = TitleError(value); !tooLong.empty()) {
        error = "--guest: " + tooLong;
        return false;
    }
    guest = value;
    return true;
}

// Takes whole milliseconds only, and the nine digits of WholeNumber set the upper bound of
// 999999999 named in the message. The value is left untouched on failure.
bool TakeMilliseconds(const char* option, double& ms, const std::string& value, std::string& error)
{
    const auto whole = WholeNumber(value);
    if (!whole) {
        error = std::string(option) + " takes a time in milliseconds from 0 to 999999999, not \"" + value + "\"";
        return false;
    }
    ms = double(*whole);
    return true;
}

// Takes the value as it is into a text field of the options.
template <auto Field, class Options>
bool TakeText(Options& options, const std::string& value, std::string&)
{
    // The field is a template argument, so each instantiation is a plain function with the
    // handler's signature, and its address can stand in the table without a lambda around it. The
    // error parameter has no name because this cannot fail.
    options.*Field = value;
    return true;
}

// The table. Help texts are one paragraph each, broken into lines where '\n' stands; the
// default, where one is stated, is added at the end.
const OptionSpec kOptions[] = {
    {"--show", nullptr, kBooth | kFile, "LIST", ValueKind::ShowList,
     "start shows once the window is up, one after the other, each as\n"
     "its button would: clock, falling, banner (電機電通),\n"
     "president (總統好), guest (New); a banner show may carry a count\n"
     "of cycles, e.g. \"banner:3,falling,clock,guest:2\". In a list of\n"
     "more than one, a banner show runs its count (1 when none)",
     nullptr,
     [](BoothOptions& o, const std::string& v, std::string& e) {
         // Handlers return true when the value was taken, or false with the reason in the error.
         // Here a list that does not parse leaves the earlier playlist alone. The handlers of
         // switches return the assignment itself, so storing true doubles as success; --no-repeat
         // stores false and therefore negates the result.
         const auto playlist = ParsePlaylist(v, e);
         if (playlist)
             o.playlist = *playlist;
         return playlist.has_value();
     },
     nullptr},
    {"--loop", nullptr, kBooth | kFile, nullptr, ValueKind::Text, "play the list over again without end", nullptr,
     [](BoothOptions& o, const std::string&, std::string&) { return o.loop = true; }, nullptr},
    {"--repeat", nullptr, kBooth | kFile | kOnWithoutIt, nullptr, ValueKind::Text,
     "check \"Repeat\" first (a single banner show runs until it is cleared);\n"
     "the window opens with it checked",
     nullptr,
     [](BoothOptions& o, const std::string&, std::string&) { return *(o.show.repeat = true); }, nullptr},
    {"--no-repeat", nullptr, kBooth | kFile, nullptr, ValueKind::Text,
     "clear \"Repeat\" first (a single banner show runs one cycle)", nullptr,
     [](BoothOptions& o, const std::string&, std::string&) { return !*(o.show.repeat = false); }, nullptr},
    {"--guest", nullptr, kBoth | kFile, "TEXT", ValueKind::Text, "the guest title New spells, as typed into its box", nullptr,
     [](BoothOptions& o, const std::string& v, std::string& e) { return TakeGuest(o.show.guest, v, e); },
     [](RecordOptions& o, const std::string& v, std::string& e) { return TakeGuest(o.options.guest, v, e); }},
    {"--guests", nullptr, kBooth | kFile, "FILE", ValueKind::File,
     "guest titles, one a line (UTF-8): each guest show takes the next", nullptr,
     &TakeText<&BoothOptions::guestsFile, BoothOptions>, nullptr},
    {"--font", nullptr, kBoth | kFile, "FACE,HEIGHT,COLOR", ValueKind::Text,
     "the display font, as the font chooser would set it: HEIGHT in\n"
     "pixels (negative: the character height), COLOR a classic colour\n"
     "name or #RRGGBB; e.g. \"全真顏體,-21,red\"",
     nullptr, [](BoothOptions& o, const std::string& v, std::string& e) { return TakeFont(o.show.font, v, e); },
     [](RecordOptions& o, const std::string& v, std::string& e) { return TakeFont(o.options.font, v, e); }},
    {"--message-seconds", nullptr, kBooth | kFile, "S", ValueKind::Text,
     "a box of a show started by --show answers itself with OK after S\n"
     "seconds, from 0 to 3600; clicked shows wait for a person",
     "5",
     [](BoothOptions& o, const std::string& v, std::string& e) {
         // strtod sets this to the first character it did not use, which is how text after the
         // number is noticed: "5s" stops at the 's' and is refused.
         char* end = nullptr;
         const double seconds = std::strtod(v.c_str(), &end);
         // The empty text needs its own test, since strtod then stops at the terminating zero as
         // if all had been read. The range is written as a negated "inside" test because strtod
         // also accepts "nan": every comparison with it is false, so the negation refuses it.
         if (v.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 3600)) {
             e = "--message-seconds takes a number of seconds from 0 to 3600, not \"" + v + "\"";
             return false;
         }
         // Fractions of a second are allowed and rounded to the nearest millisecond: 2.5 becomes
         // 2500.
         o.answerAfter = std::chrono::milliseconds(std::lround(seconds * 1000));
         return true;
     },
     nullptr},
    {"--fullscreen", nullptr, kBooth | kFile, nullptr, ValueKind::Text, "full screen, without a window frame", nullptr,
     [](BoothOptions& o, const std::string&, std::string&) { return o.fullscreen = true; }, nullptr},
    {"--zoom", nullptr, kBoth | kFile, "Z", ValueKind::Text,
     "the shows and the panel Z times as large, drawn at that resolution:\n"
     "a number from 1 to 4 (fractions allowed); booth also takes fit:\n"
     "the largest, in steps of 0.25, at which the shows fit the screen;\n"
     "on top of the desktop's own scaling",
     "1",
     [](BoothOptions& o, const std::string& v, std::string& e) {
         // Written on every call, not only for "fit", so a number given after an earlier "fit"
         // switches the fitting off again. With "fit" the stored zoom number is left as it was.
         o.zoomFit = v == "fit";
         if (o.zoomFit)
             return true;
         const std::optional<double> zoom = ParseZoom(v, e, true);
         if (zoom)
             o.zoom = *zoom;
         return zoom.has_value();
     },
     [](RecordOptions& o, const std::string& v, std::string& e) {
         // No "fit" branch here, unlike the booth's handler above: the recorder passes the text
         // straight to ParseZoom and reads it as a number.
         const std::optional<double> zoom = ParseZoom(v, e);
         if (zoom)
             o.zoom = *zoom;
         return zoom.has_value();
     }},
    {"--screen", nullptr, kBooth | kFile, "S", ValueKind::Text,
     "open on screen S: its number from 0, or its name (such as HDMI-1);\n"
     "when it goes away the booth moves to another and fits there",
     nullptr,
     [](BoothOptions& o, const std::string& v, std::string& e) {
         // Only the empty text is refused. The value is kept as text, and whether it is a number
         // or a name is not decided here.
         if (v.empty()) {
             e = "--screen takes a screen's number from 0 or its name";
             return false;
         }
         o.screen = v;
         return true;
     },
     nullptr},
    {"--control-listen", nullptr, kBooth | kFile, "ADDR:PORT", ValueKind::Text,
     "serve the control page and its API on this address:\n"
     "127.0.0.1:8080 or [::1]:8080 for this machine, a LAN\n"
     "address or 0.0.0.0:8080 for the network you choose; off\n"
     "when not given",
     nullptr,
     [](BoothOptions& o, const std::string& v, std::string& e) {
         // The parse serves as a check and its result is not kept: the address is stored as text.
         // The parser's own error is passed on unchanged, whereas --serve writes its own.
         if (!ControlHttpServer::ParseListen(v, e))
             return false;
         o.control.listen = v;
         return true;
     },
     nullptr},
    {"--control-token-file", nullptr, kBooth | kFile, "FILE", ValueKind::File,
     "the control token's file, made (mode 0600) when missing; by\ndefault $XDG_CONFIG_HOME/booth/control-token", nullptr,
     [](BoothOptions& o, const std::string& v, std::string&) { return (o.control.tokenFile = v), true; }, nullptr},
    {"--control-new-token", nullptr, kBooth, nullptr, ValueKind::Text,
     "make a new control token and end; a running booth takes it at\nits next request", nullptr,
     [](BoothOptions& o, const std::string&, std::string&) { return o.control.newToken = true; }, nullptr},
    {"--control-url", nullptr, kBooth, nullptr, ValueKind::Text,
     "print the control page's address with its token (every\n"
     "interface's address when listening on 0.0.0.0) and end",
     nullptr, [](BoothOptions& o, const std::string&, std::string&) { return o.control.printUrl = true; }, nullptr},
    {"--qr", nullptr, kBooth | kHall, nullptr, ValueKind::Text,
     "with the page's address printed: each address also as a QR\n"
     "code on the terminal, for a phone's camera",
     nullptr, [](BoothOptions& o, const std::string&, std::string&) { return o.control.printQr = true; }, nullptr,
     [](HallOptions& o, const std::string&, std::string&) { return o.serveQr = true; }},
    {"--control-allow-host", nullptr, kBooth | kFile | kRepeatable, "NAME", ValueKind::Text,
     "a host name the control page may be reached by, besides IP\naddresses and localhost; may be given more than once", nullptr,
     [](BoothOptions& o, const std::string& v, std::string&) {
         // Adds instead of replacing, which is what makes the option repeatable.
         o.control.allowedHosts.push_back(v);
         return true;
     },
     nullptr},
    {"--control-cert", nullptr, kBooth | kFile, "FILE", ValueKind::File, "serve the control page over HTTPS only, with this\ncertificate (PEM)", nullptr,
     [](BoothOptions& o, const std::string& v, std::string&) { return (o.control.certFile = v), true; }, nullptr},
    {"--control-key", nullptr, kBooth | kFile, "FILE", ValueKind::File, "the HTTPS certificate's private key (PEM)", nullptr,
     [](BoothOptions& o, const std::string& v, std::string&) { return (o.control.keyFile = v), true; }, nullptr},
    {"--hours", nullptr, kBooth | kFile, "HOURS", ValueKind::Text,
     "opening hours on the local clocks, e.g. \"mon-fri 09:00-18:00;\n"
     "sat 10:00-12:00,13:00-16:00; fri 20:00-02:00\" (a range across\n"
     "midnight belongs to the day it starts on); while closed the\n"
     "screen is black and sleeps, and commands that start shows are\n"
     "refused; at opening the --show list starts again; always open\n"
     "when not given",
     nullptr,
     [](BoothOptions& o, const std::string& v, std::string& e) {
         // Opening hours and closed dates share one structure, but this handler replaces only the
         // ranges and --closed only the dates, so the two options may come in either order.
         const auto ranges = ParseHours(v, e);
         if (ranges)
             o.hours.ranges = *ranges;
         return ranges.has_value();
     },
     nullptr},
    {"--closed", nullptr, kBooth | kFile, "DATES", ValueKind::Text,
     "dates the booth stays closed, e.g. 2026-12-24,2026-12-25: the\n"
     "--hours ranges starting on them, or without --hours the whole day",
     nullptr,
     [](BoothOptions& o, const std::string& v, std::string& e) {
         const auto days = ParseClosedDates(v, e);
         if (days)
             o.hours.closed = *days;
         return days.has_value();
     },
     nullptr},
    {"--hide-cursor", nullptr, kBooth | kFile, nullptr, ValueKind::Text, "no mouse pointer (a touchless kiosk)", nullptr,
     [](BoothOptions& o, const std::string&, std::string&) { return o.hideCursor = true; }, nullptr},
    {"--locked", nullptr, kBooth | kFile, nullptr, ValueKind::Text,
     "visitors cannot steer the booth: the panel never shows, clicks\n"
     "and keys on the window are ignored; the control page, D-Bus and\n"
     "the hall steer it as ever",
     nullptr, [](BoothOptions& o, const std::string&, std::string&) { return o.locked = true; }, nullptr},
    {"--person-seconds", nullptr, kBooth | kFile, "S", ValueKind::Text,
     "on a booth running by itself (--show), a box or the font chooser\n"
     "opened by a click answers itself after S seconds (a box with OK,\n"
     "the font chooser with Cancel), from 1 to 86400",
     "120",
     [](BoothOptions& o, const std::string& v, std::string& e) {
         // Read the same way as --message-seconds, with other limits: the lower one is 1, so a box
         // or chooser opened by a click cannot be set to answer itself at once.
         char* end = nullptr;
         const double seconds = std::strtod(v.c_str(), &end);
         if (v.empty() || *end != '\0' || !(seconds >= 1 && seconds <= 86400)) {
             e = "--person-seconds takes a number of seconds from 1 to 86400, not \"" + v + "\"";
             return false;
         }
         o.personAnswerAfter = std::chrono::milliseconds(std::lround(seconds * 1000));
         return true;
     },
     nullptr},
    {"--out", nullptr, kRecord, "DIR", ValueKind::Folder,
     "every presented frame as DIR/frame-00001.png, ... and\n"
     "DIR/timing.txt with each frame's display time in milliseconds;\n"
     "a DIR of an earlier recording is replaced whole",
     nullptr, nullptr,
     &TakeText<&RecordOptions::outDir, RecordOptions>},
    {"--gif", nullptr, kRecord, "FILE", ValueKind::File,
     "one looping animated GIF, at most 50 frames a second, no delay\n"
     "below 2 hundredths, so that it plays at the booth's speed",
     nullptr, nullptr,
     &TakeText<&RecordOptions::gifPath, RecordOptions>},
    {"--webp", nullptr, kRecord, "FILE", ValueKind::File, "one looping animated WebP, lossless, every frame at its time",
     nullptr, nullptr,
     &TakeText<&RecordOptions::webpPath, RecordOptions>},
    {"--video", nullptr, kRecord, "FILE", ValueKind::File,
     "a video, every frame at its time: FILE.mp4 (H.264) or\n"
     "FILE.webm (VP9)",
     nullptr, nullptr,
     [](RecordOptions& o, const std::string& v, std::string& e) {
         // The format is judged from the file name before any recording starts, so a name without
         // a known ending fails while the arguments are read.
         if (!VideoFormatOf(v)) {
             e = "--video writes FILE.mp4 (H.264) or FILE.webm (VP9), not \"" + v + "\"";
             return false;
         }
         o.videoPath = v;
         return true;
     }},
    {"--crop", nullptr, kRecord, "X,Y,W,H", ValueKind::Text, "write only this part of the client area", nullptr, nullptr,
     [](RecordOptions& o, const std::string& v, std::string& e) {
         // Assigned before the test, so a refused value leaves no crop at all rather than an
         // earlier one.
         o.crop = ParseCrop(v);
         if (!o.crop)
             e = "--crop is X,Y,WIDTH,HEIGHT in pixels, for example 0,0,900,660, not \"" + v + "\"";
         return o.crop.has_value();
     }},
    {"--from", nullptr, kRecord, "MS", ValueKind::Text,
     "write only the show's timeline from MS on (the show still runs\n"
     "whole); times in the outputs count from it",
     "0", nullptr,
     [](RecordOptions& o, const std::string& v, std::string& e) { return TakeMilliseconds("--from", o.fromMs, v, e); }},
    {"--to", nullptr, kRecord, "MS", ValueKind::Text, "write only the show's timeline before MS", nullptr, nullptr,
     [](RecordOptions& o, const std::string& v, std::string& e) {
         // An absent end means no limit was given, so the optional has to be filled before there
         // is a number to write to: emplace() makes it hold 0 and returns a reference to it. When
         // the value is refused that 0 stays, so it counts only if this returns true.
         return TakeMilliseconds("--to", o.toMs.emplace(), v, e);
     }},
    {"--cycles", nullptr, kRecord, "N", ValueKind::Text, "banner shows: cycles to record, from 1 to 10000", "1", nullptr,
     [](RecordOptions& o, const std::string& v, std::string& e) {
         const auto n = WholeNumber(v);
         // Signs are already refused by WholeNumber; the test for less than 1 is there for "0".
         if (!n || *n < 1 || *n > 10000) {
             e = "--cycles takes a whole number from 1 to 10000, not \"" + v + "\"";
             return false;
         }
         o.cycles = int(*n);
         return true;
     }},
    {"--seed", nullptr, kRecord, "N", ValueKind::Text,
     "the falling show's seed, from 0 to 999999999 (without it: the\n"
     "calendar time)",
     nullptr, nullptr,
     [](RecordOptions& o, const std::string& v, std::string& e) {
         // Nine digits at most, so the conversion to unsigned below cannot lose anything. 0 is a
         // valid seed and differs from giving none.
         const auto n = WholeNumber(v);
         if (!n) {
             e = "--seed takes a whole number from 0 to 999999999, not \"" + v + "\"";
             return false;
         }
         o.seed = unsigned(*n);
         return true;
     }},
    {"--size", nullptr, kRecord, "WxH", ValueKind::Text, "the client area, from 1x1 to 8192x8192", "1280x720", nullptr,
     [](RecordOptions& o, const std::string& v, std::string& e) {
         // Splits at the first small 'x'. Anything after a second one ends up in the height, so
         // "1280x720x2" fails because "720x2" is not all digits.
         const std::size_t x = v.find('x');
         // Without the test for npos a lone number would pass as both sides: substr(0, npos) is
         // the whole text, and npos + 1 wraps to 0, so "720" would be read as 720x720.
         const auto w = x == std::string::npos ? std::nullopt : WholeNumber(v.substr(0, x));
         const auto h = x == std::string::npos ? std::nullopt : WholeNumber(v.substr(x + 1));
         if (!w || !h) {
             e = "--size is WIDTHxHEIGHT in pixels, for example 1280x720, not \"" + v + "\"";
             return false;
         }
         // Tested apart from the form, so that a well-formed size such as 9000x720 is told its
         // limits rather than shown the syntax. Both numbers are known to be present here.
         if (*w < 1 || *h < 1 || *w > 8192 || *h > 8192) {
             e = "--size " + v + " is outside 1x1 to 8192x8192";
             return false;
         }
         o.width = int(*w);
         o.height = int(*h);
         return true;
     }},
    {"--after", nullptr, kRecord, "SHOW", ValueKind::Show,
     "run SHOW first, unrecorded, so that its canvas state carries over", nullptr, nullptr,
     [](RecordOptions& o, const std::string& v, std::string& e) {
         // An unknown name empties the field, and ShowNamed has then already written the error.
         o.after = ShowNamed(v, e);
         return o.after.has_value();
     }},
    {"--mqtt", nullptr, kBooth | kHall | kFile, "URL", ValueKind::Text,
     "join the hall's MQTT broker: mqtt://HOST:PORT, or mqtts://HOST:PORT\n"
     "for TLS; the booth publishes its status and events and takes\n"
     "commands there; off when not given",
     nullptr,
     [](BoothOptions& o, const std::string& v, std::string& e) { return TakeBrokerUrl(o.mqtt, v, e); }, nullptr,
     [](HallOptions& o, const std::string& v, std::string& e) { return TakeBrokerUrl(o.mqtt, v, e); }},
    {"--mqtt-ca", nullptr, kBooth | kHall | kFile, "FILE", ValueKind::File,
     "the certificate authorities an mqtts:// broker is checked against\n(the system's when not given)",
     nullptr,
     [](BoothOptions& o, const std::string& v, std::string&) { o.mqtt.caFile = v; return true; }, nullptr,
     [](HallOptions& o, const std::string& v, std::string&) { o.mqtt.caFile = v; return true; }},
    {"--mqtt-user", nullptr, kBooth | kHall | kFile, "NAME", ValueKind::Text,
     "the user name at the broker (a booth's is its ID in the hall's\naccess list)",
     nullptr,
     [](BoothOptions& o, const std::string& v, std::string&) { o.mqtt.user = v; return true; }, nullptr,
     [](HallOptions& o, const std::string& v, std::string&) { o.mqtt.user = v; return true; }},
    {"--mqtt-password-file", nullptr, kBooth | kHall | kFile, "FILE", ValueKind::File,
     "the file whose first line is the password at the broker", nullptr,
     [](BoothOptions& o, const std::string& v, std::string&) { o.mqtt.passwordFile = v; return true; }, nullptr,
     [](HallOptions& o, const std::string& v, std::string&) { o.mqtt.passwordFile = v; return true; }},
    {"--mqtt-prefix", nullptr, kBooth | kHall | kFile, "PREFIX", ValueKind::Text,
     "the first levels of every topic of the hall", "booth",
     [](BoothOptions& o, const std::string& v, std::string& e) { return TakePrefix(o.mqtt, v, e); }, nullptr,
     [](HallOptions& o, const std::string& v, std::string& e) { return TakePrefix(o.mqtt, v, e); }},
    {"--booth-id", nullptr, kBooth | kFile, "ID", ValueKind::Text,
     "the booth's name in its status and topics: letters, digits, '.',\n"
     "'-' and '_' (\"all\" is reserved); the host name when not given",
     nullptr,
     [](BoothOptions& o, const std::string& v, std::string& e) { return TakeBoothId(o.boothId, "--booth-id", v, e); },
     nullptr},
    {"--group", nullptr, kBooth | kHall | kFile, "NAME", ValueKind::Text,
     "booth: take the commands and settings the hall sends\n"
     "to this group too (again for more, or NAME,NAME);\n"
     "booth-hall: send the command or settings to this\n"
     "group. A name: 1 to 64 bytes of UTF-8 without blanks,\n"
     "'+', '#', '/' or ','",
     nullptr,
     [](BoothOptions& o, const std::string& v, std::string& e) { return TakeGroups(o.groups, v, e); }, nullptr,
     [](HallOptions& o, const std::string& v, std::string& e) {
         // The hall addresses a single group, so unlike the booth's TakeGroups the value is
         // neither split at commas nor trimmed, and a second --group replaces the first.
         if (!CheckGroupName(v, e)) {
             e = "--group: " + e;
             return false;
         }
         o.group = v;
         return true;
     }},
    {"--json", nullptr, kHall, nullptr, ValueKind::Text, "print the booths' statuses once, as JSON, and end", nullptr,
     nullptr, nullptr, [](HallOptions& o, const std::string&, std::string&) { return o.json = true; }},
    {"--all", nullptr, kHall, nullptr, ValueKind::Text, "send the command to every booth", nullptr, nullptr, nullptr,
     [](HallOptions& o, const std::string&, std::string&) { return o.all = true; }},
    {"--booth", nullptr, kHall, "ID", ValueKind::Text, "send the command to this booth", nullptr, nullptr, nullptr,
     [](HallOptions& o, const std::string& v, std::string& e) { return TakeBoothId(o.booth, "--booth", v, e); }},
    {"--at", nullptr, kHall, "TIME", ValueKind::Text,
     "start the command's show on every booth at once: +2s (seconds from\n"
     "now, at most a day) or an ISO 8601 instant (2026-12-18T10:00:00Z)",
     nullptr, nullptr, nullptr,
     [](HallOptions& o, const std::string& v, std::string& e) {
         // Parsed against the present time only to check the form. The text is stored, not the
         // instant, so "+2s" is not yet tied to a moment when the arguments are read.
         if (!ParseHallAt(v, NowInstant())) {
             e = "--at \"" + v + "\": give +Ns (seconds from now) or an ISO 8601 instant with its zone";
             return false;
         }
         o.at = v;
         return true;
     }},
    {"--serve", nullptr, kHall, "ADDR:PORT", ValueKind::Text,
     "serve the hall's page (every booth, its thumbnail and alerts,\n"
     "commands to one, a group or all) on this address: 127.0.0.1:8090,\n"
     "[::1]:8090, 0.0.0.0:8090 (every interface)",
     nullptr, nullptr, nullptr,
     [](HallOptions& o, const std::string& v, std::string& e) {
         if (!ControlHttpServer::ParseListen(v, e)) {
             // Replaces the parser's reason with one that names the option and shows the accepted
             // forms.
             e = "--serve takes ADDR:PORT with an IP address (127.0.0.1:8090, [::1]:8090, 0.0.0.0:8090), not \"" + v + "\"";
             return false;
         }
         o.serve = v;
         return true;
     }},
    {"--serve-token-file", nullptr, kHall, "FILE", ValueKind::File,
     "the hall page's token, made when missing (mode 0600);\n$XDG_STATE_HOME/booth/hall-token when not given", nullptr,
     nullptr, nullptr,
     [](HallOptions& o, const std::string& v, std::string&) { return (o.serveTokenFile = v), true; }},
    {"--serve-allow-host", nullptr, kHall, "NAME", ValueKind::Text,
     "a host name the hall page may be reached by, besides IP addresses\n"
     "and localhost; may be given more than once",
     nullptr, nullptr, nullptr, [](HallOptions& o, const std::string& v, std::string&) {
         // Collects the names over repeated uses, like the booth's --control-allow-host.
         o.serveAllowHosts.push_back(v);
         return true;
     }},
    {"--serve-url", nullptr, kHall, nullptr, ValueKind::Text,
     "print the hall page's address with its token (with --serve) and end", nullptr, nullptr, nullptr,
     [](HallOptions& o, const std::string&, std::string&) { return o.serveUrl = true; }},
    {"--print-settings", nullptr, kBooth, nullptr, ValueKind::Text,
     "print the settings in effect, each with where it came from\n"
     "(/etc/booth/booth.conf, $XDG_CONFIG_HOME/booth/booth.conf, the\n"
     "command line), and end",
     nullptr, [](BoothOptions& o, const std::string&, std::string&) { return o.printSettings = true; }, nullptr},
    {"--report", nullptr, kBooth, nullptr, ValueKind::Text,
     "print what was shown on a day (booth --report 2026-12-18) or days\n"
     "(--report 2026-12-18..2026-12-20; today when none is given): per\n"
     "show and per guest title, how often, how long and how many late\n"
     "frames, from the record in $XDG_STATE_HOME/booth; no display needed",
     nullptr, [](BoothOptions& o, const std::string&, std::string&) { return o.report = true; }, nullptr},
    {"--report-json", nullptr, kBooth, nullptr, ValueKind::Text, "the same report in JSON, for scripts", nullptr,
     [](BoothOptions& o, const std::string&, std::string&) { return o.reportJson = true; }, nullptr},
    {"--help", "-h", kBoth | kHall, nullptr, ValueKind::Text, "this text", nullptr,
     [](BoothOptions& o, const std::string&, std::string&) { return o.help = true; },
     [](RecordOptions& o, const std::string&, std::string&) { return o.help = true; },
     [](HallOptions& o, const std::string&, std::string&) { return o.help = true; }},
    {"--version", nullptr, kBoth | kHall, nullptr, ValueKind::Text, "the version", nullptr,
     [](BoothOptions& o, const std::string&, std::string&) { return o.version = true; },
     [](RecordOptions& o, const std::string&, std::string&) { return o.version = true; },
     [](HallOptions& o, const std::string&, std::string&) { return o.version = true; }},
};

// Looks only at entries the given program takes, so an option of another program counts as
// unknown: booth does not find --gif. The first match wins. The pointer leads into the constant
// table and stays valid for the whole run.
const OptionSpec* FindIn(Program program, const std::string& name)
{
    for (const OptionSpec& option : kOptions)
        if (option.TakenBy(program) && (name == option.name || (option.shortName && name == option.shortName)))
            return &option;
    return nullptr;
}

// Help texts start after this many columns, and the line including them should end within
// kHelpWidth. OptionHelp applies the width only when it places a default; the line breaks in the
// table's texts are set by hand.
constexpr std::size_t kHelpColumn = 24;
constexpr std::size_t kHelpWidth = 80;

}  // namespace

// A view of the constant table, which is otherwise visible only in this source file; nothing is
// copied and the view does not expire.
std::span<const OptionSpec> Options() { return kOptions; }

const OptionSpec* FindOption(Program program, const std::string& name) { return FindIn(program, name); }

// The name appears in the hint for an unknown option and in the completion script, where bash
// matches it against the typed command, so it has to be the name the program is started by.
const char* ProgramName(Program program)
{
    switch (program) {
    case Program::Booth: return "booth";
    case Program::BoothRecord: return "booth-record";
    case Program::BoothHall: return "booth-hall";
    }
    // Reached only by a value outside the enumerators above, and gives the function a result on
    // every path.
    return "booth";
}

// Works from left to right and stops at the first failure. Options passed to the callback before
// that have already been taken, so after false the caller should not use its options as if they
// were complete. A repeated option reaches the callback each time.
bool ReadArguments(Program program, const std::vector<std::string>& args,
                   const std::function<bool(const OptionSpec& option, const std::string& value, std::string& error)>& take,
                   const std::function<bool(const std::string& argument, std::string& error)>& positional,
                   std::string& error)
{
    // The header has no increment because an argument may use up one or two elements; next is
    // moved on where an element is taken.
    for (std::size_t next = 0; next < args.size();) {
        std::string arg = args[next++];
        // An empty argument and a single "-" go to the positional callback. Anything longer that
        // starts with '-' is treated as an option, so "--" alone is reported as unknown and does
        // not end the options.
        if (arg.size() < 2 || arg[0] != '-') {
            if (!positional(arg, error))
                return false;
            continue;
        }
        // Optional, so that "--guest=" (an empty value) stays distinct from "--guest" (the value
        // is the next argument).
        std::optional<std::string> inlineValue;
        // Only long options are split, and at the first '=': "--guest=a=b" gives the value "a=b",
        // while "-h=1" is looked up whole and is unknown. The value is copied out before arg is
        // cut down to the name.
        if (const std::size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            inlineValue = arg.substr(equals + 1);
            arg.resize(equals);
        }
        const OptionSpec* option = FindIn(program, arg);
        if (!option) {
            error = "unknown option \"" + arg + "\" (see " + ProgramName(program) + " --help)";
            return false;
        }
        std::string value;
        // A switch never looks at the next argument and reaches the callback with an empty value.
        // One written with '=' is refused, so that "--loop=no" is not taken as --loop.
        if (option->IsSwitch()) {
            if (inlineValue) {
                error = arg + " is a switch and takes no value, not \"" + *inlineValue + "\"";
                return false;
            }
        } else if (inlineValue) {
            value = *inlineValue;
        } else if (next < args.size()) {
            // The next argument is taken whatever it starts with, so a value may begin with '-'.
            // Moving next past it keeps it from being read as an argument of its own.
            value = args[next++];
        } else {
            error = arg + " needs a value";
            return false;
        }
        if (!take(*option, value, error))
            return false;
    }
    return true;
}

// Lays out two columns in table order: option names on the left, help from column kHelpColumn on.
// Widths are measured with TerminalColumns rather than in bytes, because the texts hold Chinese
// characters whose byte count differs from the columns they fill.
std::string OptionHelp(Program program)
{
    std::ostringstream help;
    for (const OptionSpec& option : kOptions) {
        if (!option.TakenBy(program))
            continue;
        std::string head = std::string("  ") + option.name;
        if (option.shortName)
            head += std::string(", ") + option.shortName;
        if (option.value)
            head += std::string(" ") + option.value;
        // An entry with a default must have a help text, since lines.back() below needs at least
        // one line.
        std::vector<std::string> lines;
        std::istringstream text(option.help);
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        if (option.defaultValue) {
            const std::string stated = std::string("(default ") + option.defaultValue + ")";
            // The default joins the last line if it still fits. For --from that is 24 + 42 + 1 +
            // 11 = 78 columns, so it does; for --size it is 24 + 38 + 1 + 18 = 81, one too many,
            // so the default gets a line of its own.
            if (kHelpColumn + TerminalColumns(lines.back()) + 1 + TerminalColumns(stated) <= kHelpWidth)
                lines.back() += " " + stated;
            else
                lines.push_back(stated);
        }
        // At least one blank must separate the columns. "  --show LIST" is 13 wide and gets 11
        // blanks; "  --font FACE,HEIGHT,COLOR" is 26 wide, so its help starts on the next line.
        // The test also keeps the unsigned subtraction below from wrapping.
        if (TerminalColumns(head) + 1 > kHelpColumn)
            help << head << "\n" << std::string(kHelpColumn, ' ');
        else
            help << head << std::string(kHelpColumn - TerminalColumns(head), ' ');
        // The first line follows the head, which is already padded; only later lines need the
        // indent.
        for (std::size_t i = 0; i < lines.size(); ++i)
            help << (i ? std::string(kHelpColumn, ' ') : std::string()) << lines[i] << "\n";
    }
    return help.str();
}

// Writes a script that first looks at the word before the cursor: if that is an option with a
// value, it completes the value and returns. Otherwise it offers the program's commands or shows,
// where it has them, or its option names.
std::string BashCompletion(Program program)
{
    const std::string name = ProgramName(program);
    std::string function = "_" + name;
    // Only the function's name is changed, booth-record giving _booth_record; the complete line at
    // the end still names the real command.
    for (char& c : function)
        if (c == '-')
            c = '_';
    // The option names are joined with blanks, as a word list for compgen -W. The other strings
    // are joined with '|', because each becomes the pattern of one case branch.
    std::string options, files, folders, shows, lists, texts;
    for (const OptionSpec& option : kOptions) {
        if (!option.TakenBy(program))
            continue;
        options += std::string(options.empty() ? "" : " ") + option.name;
        if (option.IsSwitch())
            continue;
        // A reference, so the name is appended to the chosen string itself. A kind not listed here
        // counts as free text. Switches were skipped above: the word after one is not its value.
        std::string& group = option.kind == ValueKind::File     ? files
                             : option.kind == ValueKind::Folder ? folders
                             : option.kind == ValueKind::Show   ? shows
                             : option.kind == ValueKind::ShowList ? lists
                                                                  : texts;
        group += std::string(group.empty() ? "" : "|") + option.name;
    }
    // Written out by hand and not drawn from ParseShowName, so a new show has to be added here as
    // well.
    const std::string showNames = "clock falling banner president guest";
    std::ostringstream script;
    script << "# bash completion for " << name << ", written from its option table\n"
           << function << "()\n{\n"
           << "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           << "    COMPREPLY=()\n"
           << "    case $prev in\n";
    // A program may have no option of some kind, as booth has none that takes a folder. An empty
    // pattern would be a syntax error in the script, so that branch is left out. The return in
    // each branch keeps the general completion after esac from replacing the reply.
    auto branch = [&script](const std::string& names, const std::string& reply) {
        if (!names.empty())
            script << "        " << names << ")\n            " << reply << "\n            return ;;\n";
    };
    // In the branch for lists below, "falling,cl" is cut into "falling," and "cl"; compgen
    // completes the second part and puts the first back in front, which gives "falling,clock".
    branch(files, "COMPREPLY=($(compgen -f -- \"$cur\"))");
    branch(folders, "COMPREPLY=($(compgen -d -- \"$cur\"))");
    branch(shows, "COMPREPLY=($(compgen -W \"" + showNames + "\" -- \"$cur\"))");
    // A list completes its last item and keeps the items before it.
    branch(lists, "local done=; [[ $cur == *,* ]] && done=${cur%,*},; COMPREPLY=($(compgen -P \"$done\" -W \"" +
                      showNames + "\" -- \"${cur##*,}\"))");
    // The branch does nothing on purpose: COMPREPLY stays empty and the return follows, so after
    // an option with free text no option names are suggested as its value.
    branch(texts, ":");
    script << "    esac\n";
    // Stands after the case, so values of options come first. An empty word also counts as not
    // starting with '-', so options are offered only once a '-' is typed. After "play" the shows
    // are offered, otherwise the commands, whose list is kept by hand.
    if (program == Program::BoothHall)
        script << "    if [[ $cur != -* ]]; then\n"
               << "        if [[ $prev == play ]]; then\n"
               << "            COMPREPLY=($(compgen -W \"" << showNames << "\" -- \"$cur\"))\n"
               << "        else\n"
               << "            COMPREPLY=($(compgen -W \"play guest repeat stop playlist font status settings withdraw collect report\" -- \"$cur\"))\n"
               << "        fi\n"
               << "        return\n"
               << "    fi\n";
    // The recorder's plain argument is a show, so its names are offered until a '-' is typed.
    // booth has no such block and offers its options even for an empty word.
    if (program == Program::BoothRecord)
        script << "    if [[ $cur != -* ]]; then\n"
               << "        COMPREPLY=($(compgen -W \"" << showNames << "\" -- \"$cur\"))\n"
               << "        return\n"
               << "    fi\n";
    // The last resort for all three programs: the long names that begin with the typed word. Short
    // names such as -h are not collected.
    script << "    COMPREPLY=($(compgen -W \"" << options << "\" -- \"$cur\"))\n"
           << "}\n"
           << "complete -F " << function << " " << name << "\n";
    return script.str();
}
