/*
 * Checks the journal that keeps one JSON line per play in a file per day, from writing to reading
 * back and reporting. The first group subscribes a journal to a booth inside the test process,
 * starts playlists and runs the Qt event loop until the expected lines are on disk. The second
 * group needs no such booth: it appends, parses and removes records in a temporary folder, forking
 * child processes where a full disk or several writers are wanted, and runs the booth program for
 * its report. Both groups judge the journal by what the files contain.
 */
#include "app/PlayJournal.h"

#include "platform/base/Big5.h"
#include "control/CalendarDays.h"
#include "platform/base/ZoneRules.h"
#include "support/BuildPaths.h"
#include "support/CommandFixture.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <fstream>
#include <regex>

namespace {

// A file that does not exist yet gives no lines rather than an error, so the waiting loops can
// call this before the first play is written. A last line without a newline is returned too, which
// is how a cut line becomes visible.
std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// Adds a journal to the booth of CommandFixture, writing to a folder of its own by the days of
// Berlin.
class PlayJournalRecord : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        // The process id keeps test processes that run at the same time out of each other's
        // folder. Ids are reused, so whatever an earlier run left under the same name is removed
        // first.
        folder = std::filesystem::temp_directory_path() / ("booth-plays-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        // The two callbacks read the booth's frame counters when the journal calls them, not now.
        // The booth must therefore exist before the journal and outlive it, which is why the base
        // class is set up first and torn down last.
        journal.emplace(NamedZone("Europe/Berlin"),
                        PlayJournal::Settings{folder.string(), "booth-7", [this] { return booth->FramesPresented(); },
                                              [this] { return booth->LateFrames(); }});
        hearsJournal = booth->Subscribe(*journal);
    }
    void TearDown() override
    {
        // The subscription ends before the journal is destroyed, so the booth cannot call into an
        // object that is gone. The folder follows once nothing is left to write to it.
        hearsJournal.Cancel();
        journal.reset();
        std::filesystem::remove_all(folder);
        CommandFixture::TearDown();
    }
    std::string FileOfToday() const
    {
        // The day is taken in the journal's own zone. In the machine's zone the name could be a
        // day off around midnight.
        return PlayJournal::FileOfDay(folder.string(), LocalDayAt(std::time(nullptr), *NamedZone("Europe/Berlin")));
    }
    std::filesystem::path folder;
    // Optional, so that SetUp can build it after the booth and TearDown can destroy it at a chosen
    // point.
    std::optional<PlayJournal> journal;
    Subscription hearsJournal;
};

TEST_F(PlayJournalRecord, APlaylistOfThreeShowsGivesThreeLines)
{
    // The test counts exactly three lines, so repeat is switched off before the playlist starts.
    f->chkRepeat->SetChecked(false);
    // The title goes in as Big5 and is expected back from the record as UTF-8. Banner's 1 is the
    // number of cycles that must appear in its line.
    core->SetPlaylist(PlaylistRun::Plan{{{ShowId::Clock, {}}, {ShowId::Guest, {}}, {ShowId::Banner, 1}}, false, {Utf8ToBig5("卜部長")}},
                      ShowOrigin::CommandLine);
    // The record's one file (of today in Berlin) once it holds the three lines.
    const auto recorded = [this] {
        // The folder may not exist on the first rounds. With an error code the iterator is then
        // simply empty, where the other overload would throw.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (Lines(entry.path().string()).size() == 3)
                return true;
        return false;
    };
    // The plays advance only while events are processed. The limit on rounds turns a play that
    // never gets recorded into a failed test instead of a hang.
    for (int i = 0; i < 3000 && !recorded(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(std::filesystem::exists(folder));
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        EXPECT_TRUE(std::regex_match(entry.path().filename().string(), std::regex(R"(plays-\d{4}-\d\d-\d\d\.jsonl)")))
            << entry.path();
        lines = Lines(entry.path().string());
    }
    ASSERT_EQ(lines.size(), 3u);
    const char* shows[] = {"clock", "guest", "banner"};
    // The offset from UTC is required, as in 2026-12-18T10:00:00+01:00, so a time stays clear
    // without knowing the booth's zone.
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[std::size_t(i)]);
        const auto line = nlohmann::json::parse(lines[std::size_t(i)]);
        EXPECT_EQ(line["show"], shows[i]);
        EXPECT_EQ(line["booth"], "booth-7");
        EXPECT_EQ(line["started_by"], "command-line");
        EXPECT_TRUE(std::regex_match(line["start"].get<std::string>(), iso));
        EXPECT_TRUE(std::regex_match(line["end"].get<std::string>(), iso));
        EXPECT_GE(line["seconds"].get<double>(), 0.0);
        // The clock, at index 0, is left out because it need not present any frames.
        if (i > 0) {
            EXPECT_GT(line["frames"]["presented"].get<long>(), 0) << "the banner shows present frames";
        }
        EXPECT_GE(line["frames"]["late"].get<long>(), 0);
        EXPECT_EQ(line["completed"], true);
    }
    const auto clock = nlohmann::json::parse(lines[0]), guest = nlohmann::json::parse(lines[1]),
               banner = nlohmann::json::parse(lines[2]);
    // These values are const, and operator[] on a const JSON object requires the key to exist. A
    // field that does not apply must thus be written as null, not left out.
    EXPECT_TRUE(clock["guest_title"].is_null() && clock["cycles"].is_null());
    EXPECT_EQ(guest["guest_title"], "卜部長");
    EXPECT_EQ(banner["cycles"], 1);
}

// A play is on record from its start: its line is there while it runs, says it has not
// completed, and is written again in its place (one line, never two) when it ends.
TEST_F(PlayJournalRecord, APlayIsOnRecordWhileItRunsAndCompletedInItsPlace)
{
    f->chkRepeat->SetChecked(false);
    std::vector<std::string> during;
    // The old handler is captured before the new one replaces it and is called at the end, so the
    // canvas goes on working as before. Reading the folder from inside the first frame catches the
    // file while the play is certainly running.
    f->Canvas()->OnChange = [&, previous = f->Canvas()->OnChange](const TRect* frame) {
        if (frame && during.empty())
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                during = Lines(entry.path().string());
        previous(frame);
    };
    core->SetPlaylist(PlaylistRun::Plan{{{ShowId::President, 1}}, false, {}}, ShowOrigin::Hall);
    // The order matters: the first line is looked at only after the file is known to have one. The
    // search is for raw text, so it relies on JSON written without a space after the colon.
    const auto ended = [this] { return !core->ShowRunning() && !Lines(FileOfToday()).empty() &&
                                       Lines(FileOfToday())[0].find("\"completed\":true") != std::string::npos; };
    for (int i = 0; i < 3000 && !ended(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(during.size(), 1u) << "the play's line is written when it starts";
    const auto running = nlohmann::json::parse(during[0]);
    EXPECT_EQ(running["show"], "president");
    EXPECT_EQ(running["completed"], false);
    const std::vector<std::string> after = Lines(FileOfToday());
    ASSERT_EQ(after.size(), 1u) << "written again in its place";
    // Overwriting in place works only if the length stays the same, although "true" is one
    // character shorter than "false" and the frame count grows. A shorter line would leave old
    // bytes behind it, and a longer one would run into whatever follows.
    EXPECT_EQ(after[0].size(), during[0].size());
    const auto done = nlohmann::json::parse(after[0]);
    EXPECT_EQ(done["completed"], true);
    EXPECT_EQ(done["cycles"], 1);
    EXPECT_GT(done["frames"]["presented"].get<long>(), 0);
}

// The booth ends at once under a play (its display connection lost, no return to its loop): the
// play's line is written there and then, as the booth's end cut it, with what it had shown.
TEST_F(PlayJournalRecord, ABoothThatEndsUnderAPlayWritesItsLineCutShortAtOnce)
{
    f->chkRepeat->SetChecked(false);
    int frames = 0;
    std::vector<std::string> atTheEnd;
    f->Canvas()->OnChange = [&, previous = f->Canvas()->OnChange](const TRect* frame) {
        // The file is read straight after the call, still inside the tenth frame, so a line that
        // waited for the event loop would not be there yet.
        if (frame && ++frames == 10) {
            journal->BoothEndsNow();
            atTheEnd = Lines(FileOfToday());
        }
        previous(frame);
    };
    core->SetPlaylist(PlaylistRun::Plan{{{ShowId::Banner, 1}}, false, {}}, ShowOrigin::CommandLine);
    // The loop goes on after the cut until the show is over, which gives the play's normal end
    // every chance to write a second time.
    for (int i = 0; i < 3000 && (core->ShowRunning() || atTheEnd.empty()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(atTheEnd.size(), 1u);
    const auto line = nlohmann::json::parse(atTheEnd[0]);
    EXPECT_EQ(line["show"], "banner");
    EXPECT_EQ(line["completed"], false);
    // Nine and not ten, because the tenth frame is still being handled when the line is written.
    EXPECT_GE(line["frames"]["presented"].get<long>(), 9) << "the line as the play started, not as it was cut";
    const std::vector<std::string> after = Lines(FileOfToday());
    ASSERT_EQ(after.size(), 1u) << "the play's end, had it come, writes nothing more";
    EXPECT_EQ(after[0], atTheEnd[0]);
}

// These tests need the temporary folder alone: they call the journal's static functions or run the
// program, with no booth in the test process.
class PlayJournalFiles : public TempFolderTest {};

// A disk that fills up cuts a line short (and refuses the next); once there is room again, the
// next line starts on a line of its own, so that it reads back whole and only the cut one is
// lost. The cut is made by a file size limit in a child process, as a full disk would make it.
TEST_F(PlayJournalFiles, ALineCutShortByAFullDiskLosesNoLaterLine)
{
    const std::string path = (dir / "plays-2026-12-18.jsonl").string();
    PlayRecord record{"2026-12-18T10:00:00+01:00", "2026-12-18T10:00:05+01:00", 5.0, "b", "clock", "c", {}, {}, 300, 0, "hall"};
    const std::string line = PlayRecordLine(record);
    // The limit is set in a child because it holds for the whole process, and an ordinary process
    // cannot raise a lowered hard limit again. The tests that follow would inherit it.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends a process that writes past its limit. Ignored, it lets the
        // write fail with an error, as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        // Leaves room for the first line and some 20 bytes of the second.
        const rlimit limit{rlim_t(line.size() + 20), rlim_t(line.size() + 20)};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        const bool first = PlayJournal::AppendLine(path, line, error);   // whole
        const bool second = PlayJournal::AppendLine(path, line, error);  // cut after 20 bytes
        const bool third = PlayJournal::AppendLine(path, line, error);   // refused
        // The child reports through its exit code, since a failed expectation in it would not
        // reach the parent. _exit also skips the exit handlers and buffers copied from the parent.
        _exit(first && !second && !third ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string error;
    // A different booth name shows that the last line read is this one and not a leftover.
    record.booth = "after";
    ASSERT_TRUE(PlayJournal::AppendLine(path, PlayRecordLine(record), error)) << error;
    const auto lines = Lines(path);
    // The whole line, the cut one and the new one; the refused append left nothing. Had the new
    // line been joined to the cut one, there would be two, and the new record would be lost with
    // it.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(ReadPlayRecord(lines[0]));
    EXPECT_FALSE(ReadPlayRecord(lines[1])) << "the cut line";
    const auto after = ReadPlayRecord(lines[2]);
    ASSERT_TRUE(after) << lines[2];
    EXPECT_EQ(after->booth, "after");
}

// The report trusts no number it reads: out of range, a line is not a record.
TEST(PlayRecordLines, NumbersOutOfRangeAreNotRecords)
{
    // The text stops after a comma, so that a case's numbers and a closing brace complete the
    // object.
    const std::string head = R"({"start":"2026-12-18T10:00:00+01:00","end":"2026-12-18T10:01:00+01:00","booth":"b","show":"banner","caption":"x","guest_title":null,"started_by":"hall",)";
    // The rows that must fail differ from the first in a single number, so a wrong answer points
    // at one rule. 90000 seconds is still accepted and 90001 is not, and 4 late frames out of 3
    // presented is refused. A nested array in place of a number must give no record rather than an
    // exception.
    struct Case {
        const char* numbers;
        bool record;
    } cases[] = {
        {R"("seconds":60,"cycles":15,"frames":{"presented":3600,"late":4})", true},
        {R"("seconds":90000,"cycles":null,"frames":{"presented":0,"late":0})", true},
        {R"("seconds":1e300,"cycles":15,"frames":{"presented":3600,"late":4})", false},
        {R"("seconds":90001,"cycles":15,"frames":{"presented":3600,"late":4})", false},
        {R"("seconds":-1,"cycles":15,"frames":{"presented":3600,"late":4})", false},
        {R"("seconds":60,"cycles":15,"frames":{"presented":3600,"late":-4})", false},
        {R"("seconds":60,"cycles":15,"frames":{"presented":3,"late":4})", false},
        {R"("seconds":60,"cycles":-1,"frames":{"presented":3600,"late":4})", false},
        {R"("seconds":60,"cycles":15,"frames":{"presented":[[[[[[1]]]]]],"late":4})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadPlayRecord(head + c.numbers + "}").has_value(), c.record) << c.numbers;
}

// Booths of one user share the folder: eight processes appending at once tear no line.
TEST_F(PlayJournalFiles, ProcessesAppendingAtOnceTearNoLine)
{
    const std::string path = (dir / "plays-2026-12-18.jsonl").string();
    constexpr int kProcesses = 8, kLines = 300;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0; i < kLines; ++i) {
                // The title's length runs from 40 to 239 characters and starts again at i = 200,
                // so lines of different lengths meet in the file. Writes that overlapped would
                // leave pieces that do not parse.
                PlayRecord record{"2026-12-18T10:00:00+01:00", "2026-12-18T10:00:05+01:00", 5.0, "booth-" + std::to_string(p),
                                  "guest", "New", std::string(std::size_t(40 + i % 200), 'x'), {}, i, 0, "hall"};
                std::string error;
                if (!PlayJournal::AppendLine(path, PlayRecordLine(record), error))
                    _exit(1);
            }
            // Without this the child would carry on with the outer loop, fork children of its own
            // and then run the rest of the tests.
            _exit(0);
        }
        children.push_back(child);
    }
    // The file is read only after the children have ended, so the count below is final: 8 times
    // 300, or 2400 lines.
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto lines = Lines(path);
    ASSERT_EQ(lines.size(), std::size_t(kProcesses * kLines));
    std::map<std::string, int> perBooth;
    for (const std::string& line : lines) {
        const auto record = ReadPlayRecord(line);
        ASSERT_TRUE(record) << "a torn line: " << line;
        // Counting by booth notices a line lost by one process even if another wrote one too many,
        // which the total would hide.
        ++perBooth[record->booth];
    }
    for (int p = 0; p < kProcesses; ++p)
        EXPECT_EQ(perBooth["booth-" + std::to_string(p)], kLines);
}

TEST_F(PlayJournalFiles, TheReportOfAFixedFile)
{
    std::filesystem::create_directories(dir / "state/booth");
    // The streams are temporaries, closed at the end of each statement, so the files are complete
    // before the program reads them.
    std::ofstream(dir / "state/booth/plays-2026-12-18.jsonl")
        << R"({"start":"2026-12-18T10:00:00+01:00","end":"2026-12-18T10:01:00+01:00","seconds":60.0,"booth":"b","show":"banner","caption":"x","guest_title":null,"cycles":15,"frames":{"presented":3600,"late":4},"started_by":"command-line"})"
           "\n"
        << R"({"start":"2026-12-18T10:01:00+01:00","end":"2026-12-18T10:01:20+01:00","seconds":20.4,"booth":"b","show":"guest","caption":"New","guest_title":"卜部長","cycles":5,"frames":{"presented":1200,"late":1},"started_by":"control"})"
           "\n"
        << "{\"start\": torn\n"
        << R"({"start":"2026-12-18T11:00:00+01:00","end":"2026-12-18T11:00:30+01:00","seconds":29.6,"booth":"b","show":"guest","caption":"New","guest_title":"卜部長","cycles":7,"frames":{"presented":1800,"late":0},"started_by":"hall"})"
           "\n";
    std::ofstream(dir / "state/booth/plays-2026-12-19.jsonl")
        << R"({"start":"2026-12-19T09:00:00+01:00","end":"2026-12-19T09:00:08+01:00","seconds":8.0,"booth":"b","show":"clock","caption":"c","guest_title":null,"cycles":null,"frames":{"presented":480,"late":0},"started_by":"schedule"})"
           "\n";
    // Points the program at this folder, where it finds the files under booth/, instead of the
    // user's own records.
    const std::string environment = "XDG_STATE_HOME='" + (dir / "state").string() + "' ";
    const Outcome day = RunProgram(BOOTH_EXE, "--report 2026-12-18", dir, environment);
    EXPECT_EQ(day.code, 0) << day.err;
    // The two guest plays of 20.4 and 29.6 seconds add up to 0:00:50; cutting them to 20 and 29
    // first would give 49. The torn line is counted at the foot and does not stop the report, and
    // the clock of the next day does not appear.
    EXPECT_EQ(day.out, "Shown on 2026-12-18\n"
                       "\n"
                       "show         times  on screen  late frames\n"
                       "banner           1    0:01:00            4\n"
                       "guest            2    0:00:50            1\n"
                       "\n"
                       "guest title  times  on screen  late frames\n"
                       "卜部長           2    0:00:50            1\n"
                       "\n"
                       "1 line was not a record and left out\n");
    // Both ends of the range count: the clock was shown on the 19th alone and becomes the third
    // show.
    const Outcome days = RunProgram(BOOTH_EXE, "--report-json 2026-12-18..2026-12-19", dir, environment);
    EXPECT_EQ(days.code, 0) << days.err;
    const auto json = nlohmann::json::parse(days.out);
    EXPECT_EQ(json["shows"].size(), 3u);
    EXPECT_EQ(json["shows"][2]["show"], "clock");
    EXPECT_EQ(json["guest_titles"][0]["times"], 2);
    // A range that runs backwards is refused as a wrong command line, not turned round.
    const Outcome bad = RunProgram(BOOTH_EXE, "--report 2026-12-19..2026-12-18", dir, environment);
    EXPECT_EQ(bad.code, 2);
    EXPECT_NE(bad.err.find("--report takes a day"), std::string::npos) << bad.err;
}

TEST_F(PlayJournalFiles, FilesOfDaysBeforeTheFirstKeptAreRemoved)
{
    // The files are all created now, so the day can only come from their names. The last one does
    // not have a journal file's name and must stay.
    for (const char* name : {"plays-2026-09-18.jsonl", "plays-2026-09-19.jsonl", "plays-2026-12-18.jsonl", "notes.txt"})
        std::ofstream(dir / name) << "\n";
    // The first day to keep, as days since 1970-01-01: 20715 for 19 September 2026. That day
    // itself is kept, so one file goes, the one of the 18th.
    const long firstKept = long(std::chrono::sys_days(std::chrono::year(2026) / 9 / 19).time_since_epoch().count());
    EXPECT_EQ(PlayJournal::RemoveOldFiles(dir.string(), firstKept), 1);
    EXPECT_FALSE(std::filesystem::exists(dir / "plays-2026-09-18.jsonl"));
    EXPECT_TRUE(std::filesystem::exists(dir / "plays-2026-09-19.jsonl"));
    EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt"));
}

}  // namespace
