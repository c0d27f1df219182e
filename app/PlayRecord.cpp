/*
 * Converts plays between PlayRecord and JSON lines and adds them up into a report. PlayRecordLine
 * and ReadPlayRecord share their keys, so a key changed in one must change in the other.
 * BuildPlayReport fills the tables and the count of plays cut short; its caller sets the days and
 * the bad lines before PlayReportText or PlayReportJson prints them.
 */
#include "app/PlayRecord.h"

#include "platform/base/TerminalColumns.h"
#include "remote/BoundedJson.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

using Json = nlohmann::json;

namespace {

// Indent -1 keeps the output on one line, and the replace handler puts U+FFFD for invalid UTF-8,
// where the default would throw.
std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The longest a line's share of a play may be: a day, 25 hours on the day the clocks go back.
constexpr double kLongestDaySeconds = 25 * 3600;
// A record line is at most this long: a guest title of 64 characters takes at most 256 bytes.
constexpr JsonLimits kRecordJsonLimits{4096, 3};

// Adds a record to its name's row, appended at the first sight of the name. A play of 600 seconds
// before midnight and 1200 after it comes as two records: times 1, seconds 1800. A report that
// starts on the second day shows times 0 with 1200 seconds.
void Count(std::vector<PlayReport::Row>& rows, const std::string& name, const PlayRecord& record)
{
    auto row = std::find_if(rows.begin(), rows.end(), [&name](const PlayReport::Row& r) { return r.name == name; });
    if (row == rows.end())
        row = rows.insert(rows.end(), PlayReport::Row{name});
    if (!record.continued)
        ++row->times;
    row->seconds += record.seconds;
    row->lateFrames += record.framesLate;
}

// Rounds before splitting, so that 3599.6 gives 1:00:00 and not 0:59:60. Hours do not wrap into
// days: 90000 seconds are 25:00:00.
std::string Duration(double seconds)
{
    const long whole = std::lround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

// `width`: the columns of the first column, the same in both tables.
std::string Table(const char* heading, const std::vector<PlayReport::Row>& rows, std::size_t width)
{
    // `width` must be no less than the columns of any text padded here: the subtraction is
    // unsigned and would wrap to a huge count. PlayReportText takes the maximum for that reason.
    const auto pad = [width](const std::string& text) { return text + std::string(width - TerminalColumns(text), ' '); };
    std::string table = pad(heading) + "  times  on screen  late frames\n";
    for (const PlayReport::Row& row : rows) {
        char numbers[64];
        // The field widths 5, 9 and 11 are the lengths of the heading's "times", "on screen" and
        // "late frames"; change them together.
        std::snprintf(numbers, sizeof numbers, "  %5d  %9s  %11ld\n", row.times, Duration(row.seconds).c_str(), row.lateFrames);
        table += pad(row.name) + numbers;
    }
    return table;
}

Json RowsJson(const std::vector<PlayReport::Row>& rows, const char* key)
{
    // Starts as an array, so that no rows give [] and not null.
    Json list = Json::array();
    for (const PlayReport::Row& row : rows)
        list.push_back(Json{{key, row.name}, {"times", row.times}, {"seconds", row.seconds}, {"late_frames", row.lateFrames}});
    return list;
}

}  // namespace

std::string PlayRecordLine(const PlayRecord& r, std::size_t length)
{
    // Json sorts its keys, so the order here is not the order in the line. A missing title or
    // cycle count is written as null, which ReadPlayRecord reads as nothing again.
    Json line{{"start", r.start},
              {"end", r.end},
              {"seconds", std::round(r.seconds * 1000) / 1000},
              {"booth", r.booth},
              {"show", r.show},
              {"caption", r.caption},
              {"guest_title", r.guestTitle ? Json(*r.guestTitle) : Json()},
              {"cycles", r.cycles ? Json(*r.cycles) : Json()},
              {"frames", Json{{"presented", r.framesPresented}, {"late", r.framesLate}}},
              {"started_by", r.startedBy},
              {"completed", r.completed}};
    if (r.continued)
        line["continued"] = true;
    std::string text = Dump(line);
    // `length` includes the newline: a text of 250 bytes for length 300 gets 49 spaces. A longer
    // text is not cut, so the result may exceed `length`. JSON readers skip the spaces.
    if (text.size() + 1 < length)
        text.append(length - 1 - text.size(), ' ');
    return text + "\n";
}

std::optional<PlayRecord> ReadPlayRecord(const std::string& text)
{
    std::string error;
    const std::optional<Json> parsed = ParseBoundedJson(text, kRecordJsonLimits, "the line", error);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json& line = *parsed;
    // at() throws for a missing key and get() for a wrong type, and the catch below turns both
    // into "not a record". value() lets an older line lack the key.
    try {
        PlayRecord r;
        r.start = line.at("start").get<std::string>();
        r.end = line.at("end").get<std::string>();
        r.seconds = line.at("seconds").get<double>();
        r.booth = line.at("booth").get<std::string>();
        r.show = line.at("show").get<std::string>();
        r.caption = line.value("caption", std::string());
        // Asks contains() first, because [] on a const Json must not be given a missing key.
        if (line.contains("guest_title") && line["guest_title"].is_string())
            r.guestTitle = line["guest_title"].get<std::string>();
        if (line.contains("cycles") && line["cycles"].is_number_integer())
            r.cycles = line["cycles"].get<int>();
        r.framesPresented = line.at("frames").at("presented").get<long>();
        r.framesLate = line.at("frames").at("late").get<long>();
        r.startedBy = line.at("started_by").get<std::string>();
        // Lines written before plays were written at their start were written at their end.
        r.completed = line.value("completed", true);
        r.continued = line.value("continued", false);
        if (!(r.seconds >= 0 && r.seconds <= kLongestDaySeconds) || r.framesPresented < 0 || r.framesLate < 0 ||
            r.framesLate > r.framesPresented || (r.cycles && *r.cycles < 0))
            return std::nullopt;
        return r;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

PlayReport BuildPlayReport(const std::vector<PlayRecord>& records)
{
    PlayReport report;
    for (const PlayRecord& record : records) {
        report.cutShort += !record.completed;
        // A guest play counts in both tables, under its show and under its title, so their sums
        // must not be added together.
        Count(report.shows, record.show, record);
        if (record.guestTitle)
            Count(report.guestTitles, *record.guestTitle, record);
    }
    return report;
}

std::string PlayReportText(const PlayReport& report)
{
    std::string text = "Shown " + (report.first == report.last ? "on " + report.first : "from " + report.first + " to " + report.last) + "\n\n";
    // Starts from the widest heading that will be printed, then grows to the widest name of both
    // tables.
    std::size_t width = TerminalColumns(report.guestTitles.empty() ? "show" : "guest title");
    for (const auto* rows : {&report.shows, &report.guestTitles})
        for (const PlayReport::Row& row : *rows)
            width = std::max(width, TerminalColumns(row.name));
    if (report.shows.empty())
        text += "nothing was shown\n";
    else
        text += Table("show", report.shows, width);
    // Appended piece by piece: GCC 12 at -O3 warns falsely about "literal" + a temporary string.
    if (!report.guestTitles.empty()) {
        text += '\n';
        text += Table("guest title", report.guestTitles, width);
    }
    if (report.cutShort > 0) {
        text += '\n';
        text += std::to_string(report.cutShort);
        text += report.cutShort == 1 ? " play was" : " plays were";
        text += " cut short by the booth's end, counted up to its last sign\n";
    }
    if (report.badLines > 0) {
        text += '\n';
        text += std::to_string(report.badLines);
        text += report.badLines == 1 ? " line was" : " lines were";
        text += " not a record and left out\n";
    }
    return text;
}

// Unlike the text, it holds every key even when a count is 0 or a list empty, and gives seconds as
// plain numbers.
std::string PlayReportJson(const PlayReport& report)
{
    return Dump(Json{{"first", report.first},
                     {"last", report.last},
                     {"shows", RowsJson(report.shows, "show")},
                     {"guest_titles", RowsJson(report.guestTitles, "guest_title")},
                     {"cut_short", report.cutShort},
                     {"bad_lines", report.badLines}}) +
           "\n";
}
