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

// The record of what was shown: one line per show, appended when it ends (or when the booth
// ends during it) to FOLDER/plays-YYYY-MM-DD.jsonl of the local day it started. Each line is
// written whole by one write() to a file opened with O_APPEND, so that booths sharing the
// folder never tear each other's lines. Files of days more than 90 days back are removed at
// the start and when the day changes.
class PlayJournal : public ShowEvents {
public:
    static constexpr int kKeptDays = 90;

    struct Settings {
        std::string folder;  // DefaultFolder() for the booth
        std::string boothId;
        std::function<long()> framesPresented, lateFrames;
    };
    PlayJournal(std::unique_ptr<ZoneRules> zone, Settings settings);
    ~PlayJournal() override;
    PlayJournal(const PlayJournal&) = delete;
    PlayJournal& operator=(const PlayJournal&) = delete;

    // $XDG_STATE_HOME/booth (~/.local/state/booth when unset).
    static std::string DefaultFolder();
    // The file of a local day, days since 1970-01-01.
    static std::string FileOfDay(const std::string& folder, long day);
    // Appends `line` whole with one write; false, with `error`, when it could not.
    static bool AppendLine(const std::string& path, const std::string& line, std::string& error);
    // Removes the files of days before `firstKept`; the number removed.
    static int RemoveOldFiles(const std::string& folder, long firstKept);
    // The records of the local days [first, last]; lines that are not records are counted.
    static std::vector<PlayRecord> ReadDays(const std::string& folder, long first, long last, int& badLines);

    // ShowEvents
    void ShowStarted(const ShowRecord& show) override;
    void ShowTurned(const ShowRecord& show, int turn) override;
    void ShowEnded(const ShowRecord& show) override;

private:
    struct Running;
    void Write();
    long LocalDay(std::chrono::system_clock::time_point time) const;

    std::unique_ptr<ZoneRules> zone_;
    Settings settings_;
    std::unique_ptr<Running> running_;
    long purgedOn_ = 0;
};

// booth --report [DAY | FIRST..LAST]: the range in local days since 1970-01-01; an empty text
// is today. Nothing, with `error`, for a text that is not one.
std::optional<std::pair<long, long>> ParseReportDays(const std::string& text, long today, std::string& error);
