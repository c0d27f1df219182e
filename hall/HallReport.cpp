/*
 * Reads the records of the asked days once, groups them by booth and builds one report per booth,
 * then one more from the whole set of records. Both outputs come from the same reports, as text or
 * as JSON with the booths nested in the hall's object.
 */
#include "hall/HallReport.h"

#include "app/PlayJournal.h"
#include "app/PlayRecord.h"
#include "control/CalendarDays.h"
#include "platform/base/ZoneRules.h"

#include <nlohmann/json.hpp>

#include <map>
#include <vector>

using Json = nlohmann::json;

std::string HallReport(const std::string& folder, const std::string& days, std::int64_t now, bool json, std::string& error)
{
    const long today = LocalDayAt(now, *LocalZone());
    const auto range = ParseReportDays(days, today, error);
    if (!range) {
        error = "report: " + error;
        return {};
    }
    int badLines = 0;
    const std::vector<PlayRecord> records = PlayJournal::ReadDays(folder, range->first, range->second, badLines);
    std::map<std::string, std::vector<PlayRecord>> byBooth;
    for (const PlayRecord& record : records)
        byBooth[record.booth].push_back(record);
    // Sets the asked range over the report's own first and last day, so a booth with plays on one
    // day of a week still shows the week.
    const auto dated = [&range](PlayReport report) {
        report.first = DateText(range->first);
        report.last = DateText(range->second);
        return report;
    };
    PlayReport hall = dated(BuildPlayReport(records));
    hall.badLines = badLines;
    if (json) {
        Json booths = Json::array();
        for (const auto& [booth, theirs] : byBooth) {
            Json report = Json::parse(PlayReportJson(dated(BuildPlayReport(theirs))));
            report["booth"] = booth;
            booths.push_back(report);
        }
        Json whole = Json::parse(PlayReportJson(hall));
        whole["booths"] = booths;
        // A booth's ID may hold bytes that are not UTF-8; dump would throw on them by default, and
        // with replace writes U+FFFD instead.
        return whole.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    }
    std::string text;
    for (const auto& [booth, theirs] : byBooth)
        text += "== booth " + booth + " ==\n" + PlayReportText(dated(BuildPlayReport(theirs))) + "\n";
    text += "== the hall (" + std::to_string(byBooth.size()) + (byBooth.size() == 1 ? " booth" : " booths") + ") ==\n" +
            PlayReportText(hall);
    return text;
}
