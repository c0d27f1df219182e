// The booth running by itself: a playlist of shows started as clicks would start them, boxes
// that answer themselves, errors that end the program for its supervisor, its log, and what
// it tells a service manager.
#include "app/BoothArguments.h"
#include "app/BoothStart.h"
#include "control/Playlist.h"
#include "control/CommandCore.h"
#include "control/PlaylistRun.h"
#include "glyphs/Random.h"
#include "main_form/MainForm.h"
#include "platform/canvas/DrawRecorder.h"
#include "platform/runtime/Application.h"
#include "app/BoothServices.h"
#include "app/ExitCodes.h"
#include "platform/base/Big5.h"
#include "record/Recorder.h"

#include "support/BuildPaths.h"
#include "support/ChildProcess.h"
#include "support/FormFixture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <sys/socket.h>
#include <sys/un.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kTest = "\xb4\xfa\xb8\xd5";        // 測試
const std::string kSpin = "\xb1\xdb\xc2\xe0\xa6\x72";  // 旋轉字

TEST(PlaylistOption, ListsOfShowsWithCountsOfCycles)
{
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::pair<ShowId, int>> items;  // a count of 0: none given
        const char* error;                          // empty: accepted
    };
    const Case cases[] = {
        {"one show", "banner", {{ShowId::Banner, 0}}, ""},
        {"a list with counts", "banner:3,falling,clock,guest:2",
         {{ShowId::Banner, 3}, {ShowId::Falling, 0}, {ShowId::Clock, 0}, {ShowId::Guest, 2}}, ""},
        {"the largest count", "president:10000", {{ShowId::President, 10000}}, ""},
        {"an unknown show", "banner,fireworks", {}, "unknown show \"fireworks\""},
        {"an empty item", "banner,,clock", {}, "has an empty item"},
        {"an empty list", "", {}, "has an empty item"},
        {"a trailing comma", "banner,", {}, "has an empty item"},
        {"a count of zero", "banner:0", {}, "\"banner:0\": the count of cycles is a whole number from 1 to 10000"},
        {"a count too large", "guest:10001", {}, "the count of cycles is a whole number"},
        {"a count that is no number", "banner:x", {}, "the count of cycles is a whole number"},
        {"an empty count", "banner:", {}, "the count of cycles is a whole number"},
        {"a count on a show without cycles", "falling:2", {}, "\"falling:2\": only banner, president and guest run in cycles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto items = ParsePlaylist(c.text, error);
        if (*c.error) {
            EXPECT_FALSE(items);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_TRUE(items) << error;
        ASSERT_EQ(items->size(), c.items.size());
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            EXPECT_EQ((*items)[i].show, c.items[i].first);
            EXPECT_EQ((*items)[i].cycles.value_or(0), c.items[i].second);
        }
    }
}

using GuestTitles = TempFolderTest;

TEST_F(GuestTitles, OneTitleALineCheckedAgainstBig5)
{
    struct Case {
        const char* name;
        std::string contents;
        std::vector<std::string> titles;  // Big5
        const char* error;                // empty: accepted
    };
    const Case cases[] = {
        {"titles, blank lines and blanks around them", "來賓們\n\n  卜部長 \r\n闕市長",
         {"\xa8\xd3\xbb\xab\xad\xcc", "\xa4\x52\xb3\xa1\xaa\xf8", "\xc2\xf6\xa5\xab\xaa\xf8"}, ""},
        {"a byte-order mark", "\xEF\xBB\xBF副總統\n", {"\xb0\xc6\xc1\x60\xb2\xce"}, ""},
        {"a character Big5 cannot hold", "來賓們\n卜部長\nCafé 😀\n", {}, "guests.txt line 3: \"Café 😀\" has characters code page 950 cannot hold"},
        {"bytes that are not UTF-8", "來賓們\n\xa8\xd3\xbb\xab\n", {}, "guests.txt line 2 is not UTF-8 text"},
        {"no title at all", "\n  \n", {}, "guests.txt holds no guest title"},
        {"a title of 65 characters", "來賓們\n" + std::string(65, 'x') + "\n", {},
         "guests.txt line 2: the guest title is 65 characters long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "guests.txt";
        std::ofstream(file, std::ios::binary) << c.contents;
        std::string error;
        const auto titles = ReadGuestTitles(file.string(), error);
        if (*c.error) {
            EXPECT_FALSE(titles);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        } else {
            ASSERT_TRUE(titles) << error;
            EXPECT_EQ(*titles, c.titles);
        }
    }
    std::string error;
    EXPECT_FALSE(ReadGuestTitles((dir / "missing.txt").string(), error));
    EXPECT_NE(error.find("cannot read the guest titles in"), std::string::npos) << error;
}

// What a run of shows asked of the canvas layer and the services, in order: the frames copied
// into the window (consecutive ones counted together), the pauses, the message-loop turns and
// the boxes; and the texts the banner printed as its masks.
struct Played {
    std::vector<std::string> steps;
    std::vector<std::string> masks;
};

Played Summarise(const std::vector<DrawOp>& ops, const TCanvas* window)
{
    Played played;
    int frames = 0;
    auto flush = [&] {
        if (frames)
            played.steps.push_back("frames " + std::to_string(frames));
        frames = 0;
    };
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const DrawOp& op = ops[i];
        if (op.kind == DrawOp::CopyRect && op.canvas == window) {
            ++frames;
            continue;
        }
        // A capture prints its character (two bytes) in red at the corner; a falling letter
        // (one byte) may land there too.
        if (op.kind == DrawOp::TextOut && op.canvas == window && op.x == 0 && op.y == 0 && op.color == clRed &&
            op.text.size() == 2)
            played.masks.push_back(op.text);
        if (op.kind != DrawOp::Sleep && op.kind != DrawOp::ProcessMessages && op.kind != DrawOp::Message)
            continue;
        flush();
        played.steps.push_back(op.kind == DrawOp::Sleep             ? "sleep " + std::to_string(op.milliseconds)
                               : op.kind == DrawOp::ProcessMessages ? std::string("loop")
                                                                    : "message " + op.text);
    }
    flush();
    return played;
}

// The steps of the shows, from their cells, pauses and turns.
std::vector<std::string> BannerCycle(int topCells, int bottomCells)
{
    return {"frames " + std::to_string(37 * topCells), "loop", "frames " + std::to_string(37 * bottomCells), "loop"};
}
std::vector<std::string> Clock()
{
    std::vector<std::string> steps{"sleep 1500"};
    steps.insert(steps.end(), 9, "sleep 1000");
    return steps;
}
std::vector<std::string> Falling()
{
    std::vector<std::string> steps(10, "sleep 100");
    steps.push_back("sleep 200");
    steps.push_back("message Start falling texts!");
    steps.insert(steps.end(), 39, "sleep 200");
    return steps;
}
std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& next, int times = 1)
{
    for (int i = 0; i < times; ++i)
        first.insert(first.end(), next.begin(), next.end());
    return first;
}

class Playing : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        booth.emplace(services, nullptr, BoothServices::Settings{std::chrono::milliseconds(4000), true});
        boothScope.emplace(*booth);
    }
    void TearDown() override
    {
        boothScope.reset();
        booth.reset();
        FormFixture::TearDown();
    }

    std::optional<BoothServices> booth;
    std::optional<ServicesScope> boothScope;
};

const std::string kLaiBin = "\xa8\xd3\xbb\xab\xad\xcc", kBu = "\xa4\x52\xb3\xa1\xaa\xf8", kQue = "\xc2\xf6\xa5\xab\xaa\xf8";

TEST_F(Playing, ItemsInOrderBannerShowsForTheirCyclesGuestsTakingTheNextTitle)
{
    TForm1* f = Open(1000, 700);
    f->chkRepeat->SetChecked(true);  // whatever --repeat says, a list counts its cycles
    SetFixedSeed(2003);              // the falling show's letters, the same every time
    DrawRecorder recorder;
    PlaylistRun run(*f, *booth,
                    {{{ShowId::Banner, 2}, {ShowId::Clock, {}}, {ShowId::Guest, {}}, {ShowId::Falling, {}}, {ShowId::Guest, 1}},
                     false,
                     {kBu, kQue}});
    std::vector<bool> more;
    for (int i = 0; i < 5; ++i)
        more.push_back(run.PlayNext());
    SetFixedSeed(std::nullopt);
    EXPECT_EQ(more, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_FALSE(f->chkRepeat->Checked());

    const Played played = Summarise(recorder.ops, f->Canvas());
    std::vector<std::string> expected = Then(BannerCycle(3, 3), BannerCycle(3, 3));
    expected = Then(expected, Clock());
    expected = Then(expected, BannerCycle(3, 2));
    expected = Then(expected, Falling());
    expected = Then(expected, BannerCycle(3, 2));
    EXPECT_EQ(played.steps, expected);
    // The guest shows spell 卜部長, then 闕市長: their first cells' masks.
    const std::vector<std::string> guestMasks{played.masks[12], played.masks[17]};
    EXPECT_EQ(guestMasks, (std::vector<std::string>{kBu.substr(0, 2), kQue.substr(0, 2)}));

    // The falling show's box answered itself after the time set; nobody clicked.
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].text, "Start falling texts!");
    EXPECT_EQ(services.boxes[0].answeredAfter, std::chrono::milliseconds(4000));
}

TEST_F(Playing, ALoopPlaysTheListAgainWithTheGuestTitlesRoundAndRound)
{
    TForm1* f = Open(1000, 700);
    DrawRecorder recorder;
    PlaylistRun run(*f, *booth, {{{ShowId::President, {}}, {ShowId::Guest, {}}}, true, {kLaiBin, kBu, kQue}});
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(run.PlayNext()) << "item " << i + 1;
    const Played played = Summarise(recorder.ops, f->Canvas());
    EXPECT_EQ(played.steps, Then({}, BannerCycle(3, 2), 8));
    std::vector<std::string> guestMasks;
    for (std::size_t cycle = 1; cycle < 8; cycle += 2)
        guestMasks.push_back(played.masks[5 * cycle]);
    EXPECT_EQ(guestMasks, (std::vector<std::string>{kLaiBin.substr(0, 2), kBu.substr(0, 2), kQue.substr(0, 2), kLaiBin.substr(0, 2)}));
}

TEST_F(Playing, ASingleBannerShowKeepsRepeatAsTheOptionsLeftItUnlessItHasACount)
{
    TForm1* f = Open(1000, 700);
    struct Case {
        const char* name;
        std::optional<int> cycles;
        bool repeat;
        bool personClearsRepeatInCycleTwo;
        int expectedCycles;
    };
    const Case cases[] = {
        {"Repeat cleared: one cycle", {}, false, false, 1},
        {"Repeat checked: until a person clears it", {}, true, true, 2},
        {"a count, whatever Repeat says", 3, true, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f->chkRepeat->SetChecked(c.repeat);
        const auto previous = f->Canvas()->OnChange;
        int copies = 0;
        f->Canvas()->OnChange = [&, previous](const TRect* frame) {
            if (frame && ++copies == 6 * 37 + 1 && c.personClearsRepeatInCycleTwo)
                f->chkRepeat->SetChecked(false);
            previous(frame);
        };
        DrawRecorder recorder;
        PlaylistRun run(*f, *booth, {{{ShowId::Banner, c.cycles}}, false, {}});
        EXPECT_FALSE(run.PlayNext());
        f->Canvas()->OnChange = previous;
        EXPECT_EQ(Summarise(recorder.ops, f->Canvas()).steps, Then({}, BannerCycle(3, 3), c.expectedCycles));
    }
}

// Boxes and errors of shows the command line started, and of shows clicked inside them.
// A banner show tells the shape of its cycle; the playlist's count of cycles, the log's
// "cycle N ended" and the recorder's cycles all go by it, and it is what the show draws: cells
// captured, frames copied into the window and message-loop turns, cycle by cycle.
TEST_F(Playing, EachBannerShowsCycleShapeIsWhatItDrawsAndWhatThePlaylistLogAndRecorderCount)
{
    TForm1* f = Open(1000, 700);
    for (const ShowId show : {ShowId::Banner, ShowId::President, ShowId::Guest}) {
        SCOPED_TRACE(ShowName(show));
        const BannerCycleShape shape = CycleShapeOf(*BannerShowOf(show));
        constexpr int kCycles = 3;
        DrawRecorder recorder;
        testing::internal::CaptureStderr();
        PlaylistRun run(*f, *booth, {{{show, kCycles}}, false, {}});
        run.PlayNext();
        const std::string log = testing::internal::GetCapturedStderr();

        const Played played = Summarise(recorder.ops, f->Canvas());
        int frames = 0, turns = 0;
        for (const std::string& step : played.steps) {
            if (step.rfind("frames ", 0) == 0)
                frames += std::stoi(step.substr(7));
            turns += step == "loop" ? 1 : 0;
        }
        EXPECT_EQ(int(played.masks.size()), kCycles * shape.cells);
        EXPECT_EQ(frames, kCycles * shape.frames);
        EXPECT_EQ(turns, kCycles * shape.messageLoopTurns);
        const std::string name = Big5ToUtf8(ButtonFor(*f, show)->Caption());
        for (int cycle = 1; cycle <= kCycles; ++cycle)
            EXPECT_NE(log.find("cycle " + std::to_string(cycle) + " of " + name + " ended"), std::string::npos) << log;
        EXPECT_EQ(log.find("cycle " + std::to_string(kCycles + 1) + " of"), std::string::npos) << log;

        // One show is enough for the recorder (the guest's cells differ from the banner's): a
        // recording takes its time.
        if (show != ShowId::Guest)
            continue;
        RecordOptions options;
        options.show = show;
        options.cycles = 2;
        options.width = 1000;
        options.height = 700;
        options.outDir = (fs::temp_directory_path() / ("booth-shape-" + std::to_string(getpid()))).string();
        std::ostringstream recordLog;
        ASSERT_EQ(RecordShow(options, recordLog, false), 0) << recordLog.str();
        std::ifstream timing(options.outDir + "/timing.txt");
        int recordedFrames = 0;
        for (std::string line; std::getline(timing, line);)
            recordedFrames += line.size() > 6 && line.compare(line.size() - 6, 6, " frame") == 0 ? 1 : 0;
        fs::remove_all(options.outDir);
        EXPECT_EQ(recordedFrames, options.cycles * shape.frames);
    }
}

TEST_F(Playing, ABoxAnswersItselfOnlyInAShowTheCommandLineStarted)
{
    TForm1* f = Open(1000, 700);
    booth->RunUnattended([f] { f->Button2->Click(); }, ShowOrigin::CommandLine);
    f->Button2->Click();
    // The booth runs by itself: a clicked show's box waits a person's while (120 s) instead.
    const std::chrono::milliseconds personsWhile(120000);
    ASSERT_EQ(services.boxes.size(), 2u);
    EXPECT_EQ(services.boxes[0].answeredAfter, std::chrono::milliseconds(4000)) << "started by the command line";
    EXPECT_EQ(services.boxes[1].answeredAfter, personsWhile) << "started by a click: a person may answer";

    // A click handled during an unattended banner show's turn starts an attended show.
    services.boxes.clear();
    f->chkRepeat->SetChecked(false);
    Application->Post([f] { f->Button2->Click(); });
    booth->RunUnattended([f] { f->Button3->Click(); }, ShowOrigin::CommandLine);
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].answeredAfter, personsWhile);
}

// The log lines of the booth's topics while it lives, "topic: text".
class LogLines {
public:
    LogLines() { previous_ = qInstallMessageHandler(&Take); current_ = this; }
    ~LogLines()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    const std::vector<std::string>& Lines() const { return lines_; }

private:
    static void Take(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (current_ && context.category && std::string(context.category).rfind("booth.", 0) == 0)
            current_->lines_.push_back(std::string(context.category) + ": " + message.toStdString());
    }
    static inline LogLines* current_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    std::vector<std::string> lines_;
};

// A box or the font chooser a person answers is logged with the answer, as one that answers
// itself is: the log tells what the booth showed and what became of it.
TEST_F(Playing, APersonsAnswerIsLoggedWithTheBox)
{
    // A booth with a person at it: on one running by itself a clicked box answers itself in time.
    boothScope.reset();
    booth.emplace(services, nullptr, BoothServices::Settings{std::chrono::milliseconds(4000), false});
    boothScope.emplace(*booth);
    TForm1* f = Open(1000, 700);
    const LogLines log;
    f->Button2->Click();
    services.fontDialog = [](TFont& font) {
        font.SetColor(clBlue);
        return true;
    };
    f->BitBtn1Click(f);
    services.fontDialog = [](TFont&) { return false; };
    f->BitBtn1Click(f);
    f->Button1->OnClick = [](TObject*) { throw Exception("broken pipe"); };
    f->Button1->Click();
    const auto logged = [&log](const std::string& start) {
        for (const std::string& line : log.Lines())
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    };
    const char* const expected[] = {
        "booth.show: message box \"Start falling texts!\" waits for a click",
        "booth.show: message box \"Start falling texts!\" answered with OK by a person after 0.",
        "booth.show: message box \"全真顏體\" answered with OK by a person after 0.",
        "booth.show: the font chooser was answered with OK: 全真顏體,-21,blue after 0.",
        "booth.show: the font chooser was answered with Cancel after 0.",
        "booth.program: the error box was answered with OK by a person after 0.",
    };
    for (const char* line : expected)
        EXPECT_TRUE(logged(line)) << line << "\n" << testing::PrintToString(log.Lines());
}

TEST_F(Playing, AnErrorInAClickedShowIsBoxedAndTheBoothGoesOn)
{
    TForm1* f = Open(1000, 700);
    f->Button1->OnClick = [](TObject*) { throw Exception("broken pipe"); };
    f->Button1->Click();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_TRUE(services.boxes[0].error);
    EXPECT_FALSE(Application->Terminated());
}

// A visitor's click on a booth running by itself opens a box or the font chooser that nobody
// may answer: each answers itself after a person's while. On a booth a person runs, they wait.
TEST_F(Playing, OnABoothRunningByItselfWhatAClickOpensAnswersItselfAfterAPersonsWhile)
{
    TForm1* f = Open(1000, 700);
    const std::chrono::milliseconds person(90000);
    for (const bool byItself : {true, false}) {
        SCOPED_TRACE(byItself ? "running by itself" : "run by a person");
        boothScope.reset();
        booth.emplace(services, nullptr, BoothServices::Settings{std::chrono::milliseconds(4000), byItself, person});
        boothScope.emplace(*booth);
        services.boxes.clear();
        services.fontDialogs.clear();
        services.fontDialog = [](TFont&) { return false; };
        const std::optional<std::chrono::milliseconds> expected =
            byItself ? std::optional<std::chrono::milliseconds>(person) : std::nullopt;

        f->Button2->Click();  // 旋轉字: "Start falling texts!"
        f->BitBtn1->Click();  // 選字形: the font's name, then the font chooser
        const auto broken = f->Button1->OnClick;
        f->Button1->OnClick = [](TObject*) { throw Exception("broken pipe"); };
        f->Button1->Click();
        f->Button1->OnClick = broken;

        ASSERT_EQ(services.boxes.size(), 3u);
        EXPECT_EQ(services.boxes[0].answeredAfter, expected) << "the falling show's box";
        EXPECT_EQ(services.boxes[1].answeredAfter, expected) << "the font chooser's box of the face's name";
        EXPECT_TRUE(services.boxes[2].error);
        EXPECT_EQ(services.boxes[2].answeredAfter, expected) << "the error box";
        ASSERT_EQ(services.fontDialogs.size(), 1u);
        EXPECT_EQ(services.fontDialogs[0], expected) << "the font chooser";
        EXPECT_FALSE(Application->Terminated()) << "a clicked show's error never ends the booth";
    }
    services.fontDialog = nullptr;
}

// In a child process: the error ends the program with exit code 1, and no box opens.
TEST(UnattendedError, AnErrorInAShowTheCommandLineOrACommandStartedIsLoggedAndEndsTheBoothWithCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        ShowOrigin origin;
        bool runsByItself;  // the command line started shows
    };
    const Case cases[] = {
        {"--show", ShowOrigin::CommandLine, true},
        {"a command to a booth started without --show", ShowOrigin::Control, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                ScriptedServices scripted;
                const ServicesScope scriptedScope(scripted);
                BoothServices booth(scripted, nullptr, BoothServices::Settings{std::chrono::milliseconds(10), c.runsByItself});
                const ServicesScope scope(booth);
                Application->CreateForm(Form1);
                Form1->Button1->OnClick = [](TObject*) { throw Exception("broken pipe"); };
                booth.RunUnattended([] { Form1->Button1->Click(); }, c.origin);
                std::_Exit(Application->Terminated() && scripted.boxes.empty() ? Application->ExitCode() : 9);
            },
            testing::ExitedWithCode(kExitFailed), "error in the show \\S+: broken pipe; the booth ends with exit code 1");
    }
}

// In a child process of its own, as the booth runs: the window opens, is activated, and a
// banner show starts by itself, "Repeat" checked, with no click.
TEST(BoothStart, AShowOptionStartsTheShowAndNoOptionsStartNone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool starts;
    };
    const Case cases[] = {
        {"--show starts it", {"--show", "banner", "--repeat"}, true},
        {"no options start none", {}, false},
        {"an option without --show starts none", {"--no-repeat"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                std::string error;
                const std::optional<BoothOptions> options = ParseBoothArguments(c.args, error);
                if (!options)
                    std::_Exit(5);
                ScriptedServices scripted;
                const ServicesScope scriptedScope(scripted);
                BoothServices booth(scripted, nullptr, BoothServices::Settings{std::chrono::milliseconds(10), !options->playlist.empty()});
                const ServicesScope scope(booth);
                DrawRecorder recorder;
                Application->CreateForm(Form1);
                PrepareBooth(*Form1, *options);
                CommandCore core(*Form1, booth, {});
                const Subscription coreHearsShows = booth.Subscribe(core);
                StartCommands(*Form1, *options, core, {});
                QTimer::singleShot(3000, [&] {
                    int frames = 0;
                    for (const DrawOp& op : recorder.ops)
                        frames += op.kind == DrawOp::CopyRect && op.canvas == Form1->Canvas();
                    const bool repeat = Form1->chkRepeat->Checked();
                    std::_Exit((frames >= 37) == c.starts && repeat == (c.args.size() != 1) ? 0 : 4);
                });
                Application->Run();
                std::_Exit(6);
            },
            testing::ExitedWithCode(0), "");
    }
}

// The real booth, offscreen, as a service manager runs it.
TEST(BoothProgram, TheFallingShowsBoxAnswersItselfAndTheLogSaysSo)
{
    ChildProcess booth(BOOTH_EXE, {"--show", "falling", "--message-seconds", "0.2"}, {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(booth.WaitFor("the playlist is over", 30)) << booth.Errors();
    booth.Signal(SIGTERM);
    EXPECT_EQ(booth.Wait(5), kExitClosed) << booth.Errors();
    const std::string& log = booth.Errors();
    for (const char* line : {"info booth.show: playlist item 1 of 1: falling",
                             "info booth.show: show started: \xe6\x97\x8b\xe8\xbd\x89\xe5\xad\x97 (by the command line)",
                             "info booth.show: message box \"Start falling texts!\" answers itself with OK after 0.2 s",
                             "info booth.show: message box \"Start falling texts!\" answered with OK after 0.",
                             "info booth.show: show ended: \xe6\x97\x8b\xe8\xbd\x89\xe5\xad\x97",
                             "info booth.program: asked to stop (signal 15); the booth closes",
                             "booth ends with exit code 0"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// Signals at any moment of the start: a reload (systemctl reload, `pkill -USR1 -x booth`) sent
// from the first instant the booth's own code runs (its first pipe or event descriptor made,
// the signals' own or the toolkit's), again and again until one has been handled, never ends it;
// a stop at that instant ends it as a stop does later, closed and logged.
class EarlySignals : public TempFolderTest {
protected:
    std::vector<std::string> Environment() const
    {
        return {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + (dir / "config").string(),
                "XDG_STATE_HOME=" + (dir / "state").string()};
    }
};

TEST_F(EarlySignals, AReloadFromTheFirstInstantNeverEndsTheBoothAndAStopClosesIt)
{
    {
        ChildProcess booth(BOOTH_EXE, {}, Environment());
        ASSERT_TRUE(booth.WaitUntilItMakesAPipe(30));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int sent = 0;
        std::optional<int> ended;
        while (!booth.WaitFor("reloaded", 0.002) && !(ended = booth.Wait(0)) && std::chrono::steady_clock::now() < until) {
            booth.Signal(SIGUSR1);
            ++sent;
        }
        EXPECT_FALSE(ended) << "the booth ended (exit code " << ended.value_or(0) << ", -1: by a signal) after " << sent
                            << " SIGUSR1\n" << booth.Errors();
        EXPECT_TRUE(booth.WaitFor("the settings were reloaded", 30)) << booth.Errors();
        booth.Signal(SIGTERM);
        EXPECT_EQ(booth.Wait(30), kExitClosed) << booth.Errors();
    }
    {
        ChildProcess booth(BOOTH_EXE, {}, Environment());
        ASSERT_TRUE(booth.WaitUntilItMakesAPipe(30));
        booth.Signal(SIGTERM);
        EXPECT_EQ(booth.Wait(60), kExitClosed) << booth.Errors();
        for (const char* line : {"asked to stop (signal 15); the booth closes", "booth ends with exit code 0"})
            EXPECT_NE(booth.Errors().find(line), std::string::npos) << line << "\n" << booth.Errors();
    }
}

// A datagram socket standing in for the service manager's notification socket.
class NotifySocket {
public:
    explicit NotifySocket(const fs::path& path) : path_(path)
    {
        fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    }
    ~NotifySocket()
    {
        close(fd_);
        fs::remove(path_);
    }
    // The next message, or "" after `milliseconds` without one.
    std::string Next(int milliseconds)
    {
        pollfd wait{fd_, POLLIN, 0};
        if (poll(&wait, 1, milliseconds) <= 0)
            return "";
        char buffer[512];
        const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, std::size_t(n)) : "";
    }

private:
    fs::path path_;
    int fd_;
};

using SystemdNotifierTest = TempFolderTest;

TEST_F(SystemdNotifierTest, ReadyOnceThePictureIsUpThenWatchdogPingsDuringAShowThenStopping)
{
    NotifySocket manager(dir / "notify");
    ChildProcess booth(BOOTH_EXE, {"--show", "banner", "--repeat"},
                       {"QT_QPA_PLATFORM=offscreen", "NOTIFY_SOCKET=" + (dir / "notify").string(), "WATCHDOG_USEC=200000"});
    // READY=1 once, and pings after it. The pings keep time from the start, the readiness waits
    // for the first paint: on a busy machine a ping may come before it.
    std::vector<std::string> messages;
    std::size_t ready = 0;
    for (std::string message; (ready == 0 || messages.size() < ready + 5) && messages.size() < 200 &&
                              !(message = manager.Next(5000)).empty();) {
        messages.push_back(message);
        if (message == "READY=1" && ready == 0)
            ready = messages.size();
    }
    ASSERT_GT(ready, 0u) << booth.Errors();
    ASSERT_GE(messages.size(), ready + 5) << booth.Errors();
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (i + 1 != ready) {
            EXPECT_EQ(messages[i], "WATCHDOG=1") << i;
        }
    }
    EXPECT_TRUE(booth.WaitFor("show started", 5)) << "the pings came while the show ran";
    // Told from the window's first paint, and said so in the log.
    EXPECT_TRUE(booth.WaitFor("told systemd the booth is ready", 1)) << booth.Errors();
    booth.Signal(SIGTERM);
    std::string last;
    for (std::string message; !(message = manager.Next(2000)).empty();)
        last = message;
    EXPECT_EQ(last, "STOPPING=1");
    EXPECT_EQ(booth.Wait(5), kExitClosed) << booth.Errors();
}

// Under a kiosk compositor the booth is the compositor's child, and systemd names the
// compositor, the unit's main process, as the one to ping: the booth pings for its parent. A
// watchdog meant for another process is left alone.
TEST_F(SystemdNotifierTest, TheWatchdogIsPingedForTheBoothsParentButNotForAnotherProcess)
{
    const struct {
        std::string pid;
        bool pinged;
    } cases[] = {{std::to_string(getpid()), true}, {"1", false}};
    for (const auto& c : cases) {
        NotifySocket manager(dir / "notify");
        ChildProcess booth(BOOTH_EXE, {"--show", "banner", "--repeat"},
                           {"QT_QPA_PLATFORM=offscreen", "NOTIFY_SOCKET=" + (dir / "notify").string(), "WATCHDOG_USEC=200000",
                            "WATCHDOG_PID=" + c.pid});
        bool pinged = false;
        for (std::string message; !pinged && !(message = manager.Next(1500)).empty();)
            pinged = message == "WATCHDOG=1";
        EXPECT_EQ(pinged, c.pinged) << "WATCHDOG_PID=" << c.pid << "\n" << booth.Errors();
        booth.Signal(SIGTERM);
        EXPECT_EQ(booth.Wait(5), kExitClosed) << booth.Errors();
    }
}

// A socket nobody listens on: the log says systemd could not be told, never that it was, and
// the booth runs on.
TEST_F(SystemdNotifierTest, ANotificationThatFailsIsLoggedAsFailed)
{
    ChildProcess booth(BOOTH_EXE, {"--show", "banner", "--repeat"},
                       {"QT_QPA_PLATFORM=offscreen", "NOTIFY_SOCKET=" + (dir / "nobody-listens").string()});
    EXPECT_TRUE(booth.WaitFor("could not tell systemd the booth is ready: ", 10)) << booth.Errors();
    EXPECT_TRUE(booth.WaitFor("show started", 5)) << booth.Errors();
    booth.Signal(SIGTERM);
    EXPECT_EQ(booth.Wait(5), kExitClosed) << booth.Errors();
    EXPECT_EQ(booth.Errors().find("told systemd"), std::string::npos) << booth.Errors();
}

}  // namespace
