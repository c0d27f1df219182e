#include "app/PlayJournal.h"

#include "control/CalendarDays.h"
#include "control/OpeningHours.h"
#include "control/ShowOptions.h"
#include "platform/base/Big5.h"
#include "platform/base/Log.h"
#include "platform/base/ZoneRules.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

std::optional<std::pair<long, long>> ParseReportDays(const std::string& text, long today, std::string& error)
{
    if (text.empty())
        return std::pair(today, today);
    const std::size_t dots = text.find("..");
    const auto first = ParseDate(text.substr(0, dots));
    const auto last = dots == std::string::npos ? first : ParseDate(text.substr(dots + 2));
    if (!first || !last || *last < *first) {
        error = "--report takes a day YYYY-MM-DD or days FIRST..LAST, not \"" + text + "\"";
        return std::nullopt;
    }
    return std::pair(*first, *last);
}

struct PlayJournal::Running {
    PlayRecord record;
    std::chrono::system_clock::time_point start;
    long framesAtStart = 0, lateAtStart = 0;
    int turnsPerCycle = 0, turns = 0;
};

PlayJournal::PlayJournal(std::unique_ptr<ZoneRules> zone, Settings settings)
    : zone_(std::move(zone)), settings_(std::move(settings))
{
    purgedOn_ = LocalDay(std::chrono::system_clock::now());
    if (const int removed = RemoveOldFiles(settings_.folder, purgedOn_ - kKeptDays))
        LogInfo(LogTopic::Show, "removed " + std::to_string(removed) + " record file" + (removed == 1 ? "" : "s") +
                                    " of plays older than " + std::to_string(kKeptDays) + " days");
}

PlayJournal::~PlayJournal()
{
    // The booth ends during a show: its line still.
    if (running_)
        Write();
}

std::string PlayJournal::DefaultFolder()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    if (state && *state == '/')
        return std::string(state) + "/booth";
    return std::string(home && *home ? home : ".") + "/.local/state/booth";
}

std::string PlayJournal::FileOfDay(const std::string& folder, long day) { return folder + "/plays-" + DateText(day) + ".jsonl"; }

bool PlayJournal::AppendLine(const std::string& path, const std::string& line, std::string& error)
{
    const int file = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // One write: with O_APPEND the whole line lands at the end at once.
    const ssize_t written = write(file, line.data(), line.size());
    const int writeError = errno;
    close(file);
    if (written != ssize_t(line.size())) {
        error = path + ": " + (written < 0 ? std::strerror(writeError) : std::string("the line was cut short (disk full?)"));
        return false;
    }
    return true;
}

int PlayJournal::RemoveOldFiles(const std::string& folder, long firstKept)
{
    int removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != 22 || name.rfind("plays-", 0) != 0 || name.substr(16) != ".jsonl")
            continue;
        const std::optional<long> day = ParseDate(name.substr(6, 10));
        std::error_code ignored;
        if (day && *day < firstKept && std::filesystem::remove(entry.path(), ignored))
            ++removed;
    }
    return removed;
}

std::vector<PlayRecord> PlayJournal::ReadDays(const std::string& folder, long first, long last, int& badLines)
{
    std::vector<PlayRecord> records;
    for (long day = first; day <= last; ++day) {
        std::ifstream file(FileOfDay(folder, day));
        for (std::string line; std::getline(file, line);) {
            if (line.empty())
                continue;
            if (auto record = ReadPlayRecord(line))
                records.push_back(std::move(*record));
            else
                ++badLines;
        }
    }
    return records;
}

long PlayJournal::LocalDay(std::chrono::system_clock::time_point time) const
{
    return LocalDayAt(std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count(), *zone_);
}

void PlayJournal::ShowStarted(const ShowRecord& show)
{
    running_ = std::make_unique<Running>();
    running_->start = show.startedAt;
    PlayRecord& record = running_->record;
    record.booth = settings_.boothId;
    record.caption = show.caption;
    record.startedBy = OriginName(show.origin);
    record.show = show.name;
    if (show.id == ShowId::Guest)
        record.guestTitle = show.guestTitle;
    running_->turnsPerCycle = show.turnsPerCycle;
    running_->framesAtStart = settings_.framesPresented ? settings_.framesPresented() : 0;
    running_->lateAtStart = settings_.lateFrames ? settings_.lateFrames() : 0;
}

void PlayJournal::ShowTurned(const ShowRecord&, int turn)
{
    if (running_)
        running_->turns = turn;
}

void PlayJournal::ShowEnded(const ShowRecord&)
{
    if (running_)
        Write();
}

void PlayJournal::Write()
{
    const std::unique_ptr<Running> running = std::move(running_);
    const auto end = std::chrono::system_clock::now();
    PlayRecord& record = running->record;
    const auto seconds = [](std::chrono::system_clock::time_point t) {
        return std::int64_t(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
    };
    record.start = IsoLocal(seconds(running->start), *zone_);
    record.end = IsoLocal(seconds(end), *zone_);
    record.seconds = std::chrono::duration<double>(end - running->start).count();
    if (running->turnsPerCycle > 0)
        record.cycles = running->turns / running->turnsPerCycle;
    record.framesPresented = (settings_.framesPresented ? settings_.framesPresented() : 0) - running->framesAtStart;
    record.framesLate = (settings_.lateFrames ? settings_.lateFrames() : 0) - running->lateAtStart;

    const long day = LocalDay(running->start);
    std::error_code made;
    std::filesystem::create_directories(settings_.folder, made);
    if (LocalDay(end) != purgedOn_) {
        purgedOn_ = LocalDay(end);
        if (const int removed = RemoveOldFiles(settings_.folder, purgedOn_ - kKeptDays))
            LogInfo(LogTopic::Show, "removed " + std::to_string(removed) + " record file" + (removed == 1 ? "" : "s") +
                                        " of plays older than " + std::to_string(kKeptDays) + " days");
    }
    std::string error;
    if (!PlayJournal::AppendLine(FileOfDay(settings_.folder, day), PlayRecordLine(record), error))
        LogWarning(LogTopic::Show, "the record of plays could not be written: " + error);
}
