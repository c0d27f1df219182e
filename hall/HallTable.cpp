/*
 * Turns a map of booth IDs and raw status texts into either a padded terminal table or a JSON
 * array. Both ways take each text through ReadStatus, which yields an object or a reason, so an
 * unreadable status costs its own entry and not the whole output. For the table, Row makes the
 * cells, which are then escaped, measured and padded, in that order. Nothing is kept between
 * calls, and the map's order, by booth ID, is the order of the output.
 */
#include "hall/HallTable.h"

#include "platform/base/Log.h"
#include "platform/base/TerminalColumns.h"
#include "remote/BoundedJson.h"
#include "remote/JsonFields.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

using Json = nlohmann::json;

namespace {

// The status, or nothing with `error` saying why it cannot be read.
std::optional<Json> ReadStatus(const std::string& text, std::string& error)
{
    std::optional<Json> status = ParseBoundedJson(text, kStatusJsonLimits, "the status", error);
    // Valid JSON can still be an array or a bare number; the callers look up and set keys, which
    // needs an object.
    if (status && !status->is_object()) {
        error = "the status is not a JSON object";
        return std::nullopt;
    }
    return status;
}

// A cell for whatever type the field has: true gives yes, 12 gives 12, and a missing, null or
// empty one gives a dash, so that the column does not look shifted.
std::string Text(const Json& status, const char* key)
{
    // contains is asked first because operator[] on a const Json must not be given a key that is
    // not there.
    if (!status.contains(key) || status[key].is_null())
        return "-";
    const Json& value = status[key];
    if (value.is_string())
        return value.get<std::string>().empty() ? "-" : value.get<std::string>();
    if (value.is_boolean())
        return value.get<bool>() ? "yes" : "no";
    return JsonText(value);
}

std::string Uptime(const Json& status)
{
    if (!status.contains("uptime") || !status["uptime"].is_number_integer())
        return "-";
    const long long seconds = status["uptime"].get<long long>();
    char text[32];
    // Hours run on past a day: 93784 s gives 26:03:04.
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

// Another booth with the same ID, and what the broker refused the booth.
std::string Note(const Json& status)
{
    std::string note;
    // One is added for this booth itself: two entries read as 3 booths.
    if (status.contains("same_id") && status["same_id"].is_array() && !status["same_id"].empty())
        note = std::to_string(status["same_id"].size() + 1) + " booths have this ID";
    if (status.contains("hall_errors") && status["hall_errors"].is_array())
        for (const Json& error : status["hall_errors"])
            if (error.is_string())
                note += (note.empty() ? "" : "; ") + error.get<std::string>();
    return note.empty() ? "-" : note;
}

// Each return gives nine cells, as many as the heading row in HallTableText, which sizes its
// widths by that row.
std::vector<std::string> Row(const std::string& booth, const std::string& text)
{
    std::string error;
    const std::optional<Json> status = ReadStatus(text, error);
    if (!status)
        return {booth, "?", "-", "-", "-", "-", "-", "-", "unreadable: " + error};
    // A status without a readable online counts as offline, and an offline booth's other fields
    // are left out.
    const bool online = BoolField(*status, "online").value_or(false);
    if (!online)
        return {booth, "no", "-", "-", "-", "-", "-", "-", "-"};
    std::string show = "-", cycle = "-";
    if (status->contains("show") && (*status)["show"].is_object()) {
        show = Text((*status)["show"], "name");
        cycle = Text((*status)["show"], "cycle");
    }
    std::string late = "-";
    if (status->contains("frames") && (*status)["frames"].is_object())
        late = Text((*status)["frames"], "late");
    return {booth, "yes", Text(*status, "open"), show, cycle, Text(*status, "guest_title"), late, Uptime(*status),
            Note(*status)};
}

}  // namespace

std::string HallTableText(const std::map<std::string, std::string>& statuses)
{
    std::vector<std::vector<std::string>> rows{
        {"BOOTH", "ONLINE", "OPEN", "SHOW", "CYCLE", "GUEST", "LATE", "UPTIME", "NOTE"}};
    // Every cell as a log line holds it: a booth's ID and texts come from the broker, and a
    // control character printed as it is would move the cursor, forge rows or retitle the
    // terminal.
    for (const auto& [booth, status] : statuses) {
        std::vector<std::string> row = Row(booth, status);
        for (std::string& cell : row)
            cell = LogEscaped(cell);
        rows.push_back(std::move(row));
    }
    // Measured after the escaping, since an escaped cell can be wider than the text it came from.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], TerminalColumns(row[column]));
    std::string text;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            // The last column is not padded. Elsewhere a cell 3 columns wide in a column of 6 gets
            // 6 - 3 + 2 = 5 spaces.
            if (column + 1 < row.size())
                line += std::string(widths[column] - TerminalColumns(row[column]) + 2, ' ');
        }
        text += line + "\n";
    }
    return text;
}

std::string HallStatusesJson(const std::map<std::string, std::string>& statuses)
{
    Json list = Json::array();
    for (const auto& [booth, text] : statuses) {
        std::string error;
        std::optional<Json> status = ReadStatus(text, error);
        if (!status)
            status = Json{{"online", nullptr}, {"unreadable", error}};
        (*status)["booth"] = booth;
        list.push_back(std::move(*status));
    }
    // With replace, bytes that are not UTF-8 become U+FFFD; the default handler would throw, and
    // one booth would cost the whole list.
    return list.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}
