#pragma once
#include <cstddef>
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
    // The show ran to its own end. A play whose line says false was cut by the booth's end (or is
    // still running): its line tells it up to its last sign of life.
    bool completed = true;
    // The line goes on with a play that began on an earlier day (each day's file tells that day's
    // share of a play that runs past midnight; the play counts once, on the day it began).
    bool continued = false;
};

// The record as one JSON line, '\n' at its end, padded with spaces before it to at least
// `length` bytes in all (so that a later state of the same play can be written in its place).
std::string PlayRecordLine(const PlayRecord& record, std::size_t length = 0);
// A line back; nothing for a line that is not a record: not JSON within bounds, a field missing
// or of the wrong type, or a number out of range (seconds negative or more than a day of 25
// hours has, frame counts negative or more late frames than presented, cycles negative).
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
    int cutShort = 0;  // plays the booth's end cut short, counted up to their last sign
    int badLines = 0;  // lines that were not records, left out
};

PlayReport BuildPlayReport(const std::vector<PlayRecord>& records);
// The report as two tables for a person, and as JSON for scripts.
std::string PlayReportText(const PlayReport& report);
std::string PlayReportJson(const PlayReport& report);
