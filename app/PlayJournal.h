#pragma once
#include "app/PlayRecord.h"
#include "control/ShowRunner.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZoneRules;

// The record of what was shown: one line per show in FOLDER/plays-YYYY-MM-DD.jsonl of the local
// day it started, appended when the show starts and written again in its place as it goes on
// (every few seconds, and at its end with "completed"), so that however the booth ends (a
// display that vanishes ends it without a word) the play is on record up to its last sign. A
// line is written whole by one write() to a file opened with O_APPEND, so that booths sharing the
// folder never tear each other's lines; it carries room for its later states, which are written
// over it with the same length. A line a full disk cut short is left as it is and the next starts
// on a line of its own. A play that runs past midnight goes on in a line of the new day's file.
// Files of days more than 90 days back are removed at the start and when the day changes (with
// the side files of the lines the hall's collector acknowledged, plays-YYYY-MM-DD.acked).
class PlayJournal : public ShowEvents {
public:
    static constexpr int kKeptDays = 90;

    struct Settings {
        std::string folder;  // DefaultFolder() for the booth
        std::string boothId;
        std::function<long()> framesPresented, lateFrames;
        // Told each line once it is final (its play ended, or its day did): the file, where the
        // line starts, and the line.
        std::function<void(const std::string& path, long long offset, const std::string& line)> lineFinal = {};
    };
    PlayJournal(std::unique_ptr<ZoneRules> zone, Settings settings);
    ~PlayJournal() override;
    PlayJournal(const PlayJournal&) = delete;
    PlayJournal& operator=(const PlayJournal&) = delete;

    // $XDG_STATE_HOME/booth (~/.local/state/booth when unset).
    static std::string DefaultFolder();
    // The file of a local day, days since 1970-01-01.
    static std::string FileOfDay(const std::string& folder, long day);
    // Appends `line` whole with one write, on a line of its own (after a newline when the file
    // ends inside a line cut short); false, with `error`, when it could not be written whole.
    // `offset`, when given, is where the line starts.
    static bool AppendLine(const std::string& path, const std::string& line, std::string& error, long long* offset = nullptr);
    // Writes `line` over the bytes at `offset` of the file, which must be as long.
    static bool RewriteLine(const std::string& path, long long offset, const std::string& line, std::string& error);
    // How often a running play's line is written again: its last sign is at most this old.
    static constexpr std::chrono::seconds kSignEvery{5};
    // Removes the files of days before `firstKept`; the number removed.
    static int RemoveOldFiles(const std::string& folder, long firstKept);
    // The records of the local days [first, last]; lines that are not records are counted.
    static std::vector<PlayRecord> ReadDays(const std::string& folder, long first, long last, int& badLines);

    // The line of the play running now, still written in its place: false when none runs.
    bool RunningLine(std::string& path, long long& offset) const;

    // The booth ends at once under the running play, with no return to its loop (its display
    // connection lost): the play's line is written as the booth's end cut it, now.
    void BoothEndsNow();

    // Why the last write of the record failed; empty while it is written (the hall's status tells it).
    const std::string& WriteError() const { return writeError_; }

    // ShowEvents
    void ShowStarted(const ShowRecord& show) override;
    void ShowTurned(const ShowRecord& show, int turn) override;
    void FramePresented() override;
    void ShowEnded(const ShowRecord& show) override;

private:
    struct Running;
    // Writes the running play's line as of now; `ended`: the show is over.
    void Write(bool ended);
    // Writes the line as of `now`: appended at its start, in its place afterwards; `last`: the
    // play is over and forgotten.
    void Put(std::chrono::system_clock::time_point now, bool completed, bool last);
    void StartLine(std::chrono::system_clock::time_point start, bool continued);
    // Tells of the line of `length` bytes at `offset` of `path`, final now, as written there.
    void TellFinal(const std::string& path, long long offset, std::size_t length);
    long LocalDay(std::chrono::system_clock::time_point time) const;

    std::unique_ptr<ZoneRules> zone_;
    Settings settings_;
    std::unique_ptr<Running> running_;
    long purgedOn_ = 0;
    bool failing_ = false;  // the last write failed
    bool boothEnding_ = false;
    std::string writeError_;
};

// booth --report [DAY | FIRST..LAST]: the range in local days since 1970-01-01; an empty text
// is today. Nothing, with `error`, for a text that is not one.
std::optional<std::pair<long, long>> ParseReportDays(const std::string& text, long today, std::string& error);
