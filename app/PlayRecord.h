#pragma once
#include <optional>
#include <string>
#include <vector>

// One show as it was shown: a line of the record of plays.
struct PlayRecord {
    std::string start, end;  // ISO 8601 on the local clocks, with the offset
    double seconds = 0;      // on the screen
    std::string booth;       // the booth's ID
    std::string show;        // "banner", "president", "guest", "clock", "falling"
    std::string caption;     // its button's caption (UTF-8)
    std::optional<std::string> guestTitle;  // a guest show's title (UTF-8)
    std::optional<int> cycles;              // a banner show's cycles ended
    long framesPresented = 0, framesLate = 0;
    std::string startedBy;  // "click", "command-line", "schedule", "control", "hall"
};

// The record as one JSON line, '\n' at its end.
std::string PlayRecordLine(const PlayRecord& record);
// A line back; nothing for a line that is not a record.
std::optional<PlayRecord> ReadPlayRecord(const std::string& line);

// What a span of days showed: per show and per guest title, how often, how long, how many late
// frames; in the order each first appeared.
struct PlayReport {
    struct Row {
        std::string name;
        int times = 0;
        double seconds = 0;
        long lateFrames = 0;
    };
    std::string first, last;  // the days, YYYY-MM-DD
    std::vector<Row> shows, guestTitles;
    int badLines = 0;  // lines that were not records, left out
};

PlayReport BuildPlayReport(const std::vector<PlayRecord>& records);
// The report as two tables for a person, and as JSON for scripts.
std::string PlayReportText(const PlayReport& report);
std::string PlayReportJson(const PlayReport& report);
