#include "app/PlayJournal.h"

#include "control/CalendarDays.h"
#include "control/OpeningHours.h"
#include "control/ShowOptions.h"
#include "platform/base/Big5.h"
#include "platform/base/Folders.h"
#include "platform/base/Log.h"
#include "platform/base/ZoneRules.h"
#include "platform/runtime/Application.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

namespace {

// Room a line keeps beyond its first state for its later ones: more seconds, cycles and frames.
constexpr std::size_t kRoomToGrow = 160;

}  // namespace

struct PlayJournal::Running {
    PlayRecord record;
    std::chrono::system_clock::time_point start;  // of this line's share of the play
    long framesAtStart = 0, lateAtStart = 0;
    int turnsPerCycle = 0, turns = 0, turnsAtStart = 0;
    long day = 0;  // the local day of the line's file
    std::string path;
    long long offset = -1;  // where the line is; -1: not written whole yet
    std::size_t length = 0;
    std::chrono::steady_clock::time_point lastSign;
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
    // The booth ends during a show: its line says so.
    if (running_)
        Write(true);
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

bool PlayJournal::AppendLine(const std::string& path, const std::string& line, std::string& error, long long* offset)
{
    const int file = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Booths sharing the folder append one at a time: the look at the file's last byte and the
    // write that follows it are one step (another's write may be seen half done otherwise).
    flock(file, LOCK_EX);
    // A line a full disk cut short is left as it is, ended here: the reader counts it as one bad
    // line, and every whole line after it reads back.
    std::string text = line;
    struct stat status {};
    char last = '\n';
    if (fstat(file, &status) == 0 && status.st_size > 0 && pread(file, &last, 1, status.st_size - 1) == 1 && last != '\n')
        text.insert(text.begin(), '\n');
    // One write: with O_APPEND the whole line lands at the end at once.
    const ssize_t written = write(file, text.data(), text.size());
    const int writeError = errno;
    const off_t end = lseek(file, 0, SEEK_CUR);
    close(file);
    if (written != ssize_t(text.size())) {
        error = path + ": " + (written < 0 ? std::strerror(writeError) : std::string("the line was cut short (disk full?)"));
        return false;
    }
    if (offset)
        *offset = (long long)end - (long long)line.size();
    return true;
}

bool PlayJournal::RewriteLine(const std::string& path, long long offset, const std::string& line, std::string& error)
{
    // Not O_APPEND: there, a positioned write would go to the end.
    const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    const ssize_t written = pwrite(file, line.data(), line.size(), off_t(offset));
    const int writeError = errno;
    close(file);
    if (written != ssize_t(line.size())) {
        error = path + ": " + (written < 0 ? std::strerror(writeError) : std::string("the line was cut short"));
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
        if (name.size() != 22 || name.rfind("plays-", 0) != 0 || (name.substr(16) != ".jsonl" && name.substr(16) != ".acked"))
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

bool PlayJournal::RunningLine(std::string& path, long long& offset) const
{
    if (!running_ || running_->offset < 0)
        return false;
    path = running_->path;
    offset = running_->offset;
    return true;
}

void PlayJournal::ShowStarted(const ShowRecord& show)
{
    running_ = std::make_unique<Running>();
    PlayRecord& record = running_->record;
    record.booth = settings_.boothId;
    record.caption = show.caption;
    record.startedBy = OriginName(show.origin);
    record.show = show.name;
    if (show.id == ShowId::Guest)
        record.guestTitle = show.guestTitle;
    running_->turnsPerCycle = show.turnsPerCycle;
    StartLine(show.startedAt, false);
}

void PlayJournal::StartLine(std::chrono::system_clock::time_point start, bool continued)
{
    Running& running = *running_;
    running.start = start;
    running.framesAtStart = settings_.framesPresented ? settings_.framesPresented() : 0;
    running.lateAtStart = settings_.lateFrames ? settings_.lateFrames() : 0;
    running.turnsAtStart = running.turns;
    running.record.continued = continued;
    running.day = LocalDay(start);
    running.path = FileOfDay(settings_.folder, running.day);
    running.offset = -1;
    running.length = 0;
    Put(start, false, false);
}

void PlayJournal::ShowTurned(const ShowRecord&, int turn)
{
    if (!running_)
        return;
    running_->turns = turn;
    if (std::chrono::steady_clock::now() - running_->lastSign >= kSignEvery)
        Write(false);
}

void PlayJournal::BoothEndsNow()
{
    boothEnding_ = true;
    if (running_)
        Write(true);
}

// A show may draw for longer than a sign's interval between two turns (a banner under load):
// its frames give the sign too.
void PlayJournal::FramePresented()
{
    if (running_ && std::chrono::steady_clock::now() - running_->lastSign >= kSignEvery)
        Write(false);
}

void PlayJournal::ShowEnded(const ShowRecord&)
{
    if (running_)
        Write(true);
}

void PlayJournal::Write(bool ended)
{
    const auto now = std::chrono::system_clock::now();
    // Past midnight the play goes on in a line of the new day's file: the old day's share ends
    // now, the new day's starts now.
    if (running_->offset >= 0 && LocalDay(now) != running_->day) {
        Put(now, false, false);
        const std::string path = running_->path;
        const long long offset = running_->offset;
        const std::size_t length = running_->length;
        StartLine(now, true);
        TellFinal(path, offset, length);
    }
    // Completed only when the show itself ended: the booth's end during it leaves false.
    Put(now, ended && !boothEnding_ && !(Application && Application->Terminated()), ended);
}

void PlayJournal::Put(std::chrono::system_clock::time_point now, bool completed, bool last)
{
    Running& running = *running_;
    running.lastSign = std::chrono::steady_clock::now();
    PlayRecord& record = running.record;
    const auto seconds = [](std::chrono::system_clock::time_point t) {
        return std::int64_t(std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count());
    };
    record.start = IsoLocal(seconds(running.start), *zone_);
    record.end = IsoLocal(seconds(now), *zone_);
    record.seconds = std::chrono::duration<double>(now - running.start).count();
    if (running.turnsPerCycle > 0)
        record.cycles = (running.turns - running.turnsAtStart) / running.turnsPerCycle;
    record.framesPresented = (settings_.framesPresented ? settings_.framesPresented() : 0) - running.framesAtStart;
    record.framesLate = (settings_.lateFrames ? settings_.lateFrames() : 0) - running.lateAtStart;
    record.completed = completed;

    std::string error;
    bool written = false;
    bool folderMade = true;
    if (running.offset < 0) {
        folderMade = MakeFolders(settings_.folder, error);
        if (folderMade && LocalDay(now) != purgedOn_) {
            purgedOn_ = LocalDay(now);
            if (const int removed = RemoveOldFiles(settings_.folder, purgedOn_ - kKeptDays))
                LogInfo(LogTopic::Show, "removed " + std::to_string(removed) + " record file" + (removed == 1 ? "" : "s") +
                                            " of plays older than " + std::to_string(kKeptDays) + " days");
        }
    }
    const std::string line = PlayRecordLine(record, running.offset < 0 ? 0 : running.length);
    long long lineAt = running.offset;  // where the line as written now starts
    if (!folderMade) {
        // The folder named with the reason, rather than the file it could not hold.
    } else if (running.offset >= 0 && line.size() == running.length) {
        written = RewriteLine(running.path, running.offset, line, error);
    } else {
        // A new line (or one grown past its room, which a day's numbers never do: the old line
        // stays as it was and the play goes on in a new one), with room for what follows.
        const std::string reserved = last ? line : PlayRecordLine(record, line.size() + kRoomToGrow);
        long long offset = -1;
        written = AppendLine(running.path, reserved, error, &offset);
        lineAt = written ? offset : -1;
        running.offset = written && !last ? offset : -1;
        running.length = reserved.size();
    }
    // A failure is logged once until a line is written again (a full disk is tried at each sign).
    if (!written && !failing_)
        LogWarning(LogTopic::Show, "the record of plays could not be written: " + error);
    else if (written && failing_)
        LogInfo(LogTopic::Show, "the record of plays is written again");
    failing_ = !written;
    writeError_ = written ? std::string() : error;
    if (last) {
        const std::string path = running.path;
        running_.reset();
        if (written && lineAt >= 0 && settings_.lineFinal)
            settings_.lineFinal(path, lineAt, line);
    }
}

void PlayJournal::TellFinal(const std::string& path, long long offset, std::size_t length)
{
    if (!settings_.lineFinal)
        return;
    // Read back as written: the line with its room.
    std::ifstream file(path, std::ios::binary);
    std::string line(length, '\0');
    if (file.seekg(offset) && file.read(line.data(), std::streamsize(length)))
        settings_.lineFinal(path, offset, line);
}
