// The command core: commands (sent as every transport sends them, in JSON) queued, and carried
// out at the points where the panel's own clicks are handled, with what the shows then draw.
#include "app/BoothServices.h"
#include "control/Command.h"
#include "control/CommandCore.h"
#include "remote/BoundedJson.h"
#include "remote/ControlJson.h"
#include "main_form/MainForm.h"
#include "platform/base/Big5.h"
#include "platform/runtime/Application.h"

#include "support/CommandFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>

#include <optional>
#include <string>
#include <vector>

using Json = nlohmann::json;

namespace {

const std::string kBanner = "\xb9\x71\xbe\xf7\xb9\x71\xb3\x71";  // 電機電通
const std::string kPresident = "\xc1\x60\xb2\xce\xa6\x6e";      // 總統好
const std::string kFalling = "\xb1\xdb\xc2\xe0\xa6\x72";        // 旋轉字
const std::string kClock = "\xb4\xfa\xb8\xd5";                  // 測試

// The booth window with the command core, and a timeline of what happened: the shows' starts
// and ends with the frames each presented, and the marks a test adds.
class Commanding : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        // Frames and turns of banner shows: a test hooks them through the window's canvas.
        previousChange = f->Canvas()->OnChange;
        f->Canvas()->OnChange = [this](const TRect* frame) {
            // A show a test failed to end is ended here, as a person would end it.
            if (frame && frames > 40 * CycleShapeOf(BannerShow::Department).frames)
                f->chkRepeat->SetChecked(false);
            if (frame && onFrame)
                onFrame(++frames);
            previousChange(frame);
        };
    }
    void TearDown() override
    {
        f->Canvas()->OnChange = previousChange;
        CommandFixture::TearDown();
    }

    ControlPort::Outcome Send(const std::string& json)
    {
        const ControlPort::Answer answer = SubmitJson(*core, json, "test", ShowOrigin::Control);
        answers.push_back(JsonText(AnswerJson(answer)));
        return answer.outcome;
    }
    // Lets the message loop carry out what waits, as the running program's loop would.
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    // The shows' news as "start CAPTION" and "end CAPTION", and the marks between.
    std::vector<std::string>& Timeline() { return services.showNews; }
    int Cycles(int frameCount, BannerShow show) const { return frameCount / CycleShapeOf(show).frames; }

    std::function<void(const TRect*)> previousChange;
    std::function<void(int frame)> onFrame;
    int frames = 0;
    std::vector<std::string> answers;
};

TEST_F(Commanding, IdleAShowStartsFromTheMessageLoopNotInsideTheSendersCall)
{
    f->chkRepeat->SetChecked(false);
    ASSERT_EQ(Send(R"({"command": "play", "show": "president", "id": "p1"})"), ControlPort::Outcome::Accepted);
    EXPECT_EQ(Json::parse(answers.back()), Json::parse(R"({"ok": true, "id": "p1", "queued": 1})"));
    EXPECT_TRUE(Timeline().empty()) << "a transport's call never runs a show";
    std::string during;
    onFrame = [&](int frame) {
        if (frame == 1)
            during = JsonText(StatusJson(core->Status()));
    };
    Settle();
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"start " + kPresident, "end " + kPresident}));
    EXPECT_EQ(Cycles(frames, BannerShow::President), 1);
    const Json show = Json::parse(during)["show"];
    EXPECT_EQ(show["name"], "president");
    EXPECT_EQ(show["started_by"], "control");
    EXPECT_EQ(show["cycle"], 1);
    EXPECT_TRUE(Json::parse(JsonText(StatusJson(core->Status())))["show"].is_null());
}

TEST_F(Commanding, WhileAShowRunsAPlayWaitsForItsEnd)
{
    // Sent during the clicked falling show's first pause.
    services.onPause = [&](unsigned) {
        if (Timeline().size() == 1) {
            Timeline().push_back("sent");
            Send(R"({"command": "play", "show": "clock"})");
        }
    };
    f->Button2->Click();
    services.onPause = nullptr;
    Settle();
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"start " + kFalling, "sent", "end " + kFalling, "start " + kClock,
                                                    "end " + kClock}));
}

TEST_F(Commanding, ARepeatingBannerEndsWithItsCycleForAWaitingPlayWhichGetsRepeatBack)
{
    f->chkRepeat->SetChecked(true);
    const int cycle = CycleShapeOf(BannerShow::Department).frames;
    onFrame = [&](int frame) {
        // In the banner's second cycle; and Repeat cleared at the president's first frame.
        if (frame == cycle + 5)
            Send(R"({"command": "play", "show": "president"})");
        if (Timeline().size() == 3 && Timeline()[2] == "start " + kPresident) {
            Timeline().push_back(std::string("president starts with Repeat ") + (f->chkRepeat->Checked() ? "on" : "off"));
            Send(R"({"command": "repeat", "on": false})");
        }
    };
    f->Button3->Click();
    const int bannerFrames = frames;
    Settle();
    EXPECT_EQ(Cycles(bannerFrames, BannerShow::Department), 2) << "the banner ends at the end of the cycle it was in";
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"start " + kBanner, "end " + kBanner, "start " + kPresident,
                                                    "president starts with Repeat on", "end " + kPresident}));
    EXPECT_EQ(Cycles(frames - bannerFrames, BannerShow::President), 1) << "the repeat command acts at its first turn";
    EXPECT_FALSE(f->chkRepeat->Checked());
}

// A command whose instant came (the hall's shows in step) abandons the running banner within a
// frame, in the middle of its cycle, and its show starts next, with Repeat as it was.
TEST_F(Commanding, ACommandAtItsInstantAbandonsTheRunningShowAtOnce)
{
    f->chkRepeat->SetChecked(true);
    const int cycle = CycleShapeOf(BannerShow::Department).frames;
    int bannerFrames = 0;
    std::string startedBy;
    onFrame = [&](int frame) {
        if (frame == cycle + 5) {
            bannerFrames = frame;
            Command play;
            play.kind = Command::Kind::Play;
            play.show = ShowId::President;
            core->CarryOutNow(play, "test", ShowOrigin::Hall);
        }
        if (Timeline().size() == 3 && Timeline()[2] == "start " + kPresident) {
            Timeline().push_back(std::string("president starts with Repeat ") + (f->chkRepeat->Checked() ? "on" : "off"));
            startedBy = Json::parse(JsonText(StatusJson(core->Status())))["show"]["started_by"];
            Send(R"({"command": "repeat", "on": false})");
        }
    };
    f->Button3->Click();
    const int framesAtEnd = frames;
    Settle();
    EXPECT_EQ(framesAtEnd, bannerFrames) << "no frame of the banner after the instant";
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"start " + kBanner, "end " + kBanner, "start " + kPresident,
                                                    "president starts with Repeat on", "end " + kPresident}));
    EXPECT_EQ(startedBy, "hall");
}

TEST_F(Commanding, WhileABoxIsOpenACommandWaitsForTheShowsNextTurnOrEnd)
{
    std::vector<bool> repeatAtPauses;
    services.onBox = [&](const ScriptedServices::Box&) { Send(R"({"command": "repeat", "on": true})"); };
    services.onPause = [&](unsigned) { repeatAtPauses.push_back(f->chkRepeat->Checked()); };
    f->chkRepeat->SetChecked(false);
    Send(R"({"command": "play", "show": "falling"})");
    Settle();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_EQ(services.boxes[0].answeredAfter, std::chrono::milliseconds(10)) << "a commanded show's box answers itself";
    EXPECT_EQ(repeatAtPauses, std::vector<bool>(repeatAtPauses.size(), false)) << "never inside a pause or a box";
    EXPECT_TRUE(f->chkRepeat->Checked()) << "carried out once the show ended";
}

// A play over a running playlist is shown once, and the playlist goes on with the item the play
// cut short (a banner ends with the cycle it was in), from its start.
TEST_F(Commanding, APlayOverAPlaylistIsShownOnceAndThePlaylistGoesOnWithTheItemItCut)
{
    ASSERT_EQ(Send(R"({"command": "playlist", "list": "president:2,banner", "loop": true})"), ControlPort::Outcome::Accepted);
    std::string playlistDuring;
    int presidentFrames = 0;
    onFrame = [&](int frame) {
        if (frame == 3) {
            playlistDuring = JsonText(StatusJson(core->Status()));
            Send(R"({"command": "play", "show": "clock"})");
        }
        if (Timeline().size() == 5 && Timeline()[4] == "start " + kPresident)
            ++presidentFrames;
        if (Timeline().size() == 7 && Timeline()[6] == "start " + kBanner && Timeline().back() != "stop") {
            Timeline().push_back("stop");
            Send(R"({"command": "stop"})");
        }
    };
    Settle();
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"start " + kPresident, "end " + kPresident, "start " + kClock,
                                                    "end " + kClock, "start " + kPresident, "end " + kPresident,
                                                    "start " + kBanner, "stop", "end " + kBanner}));
    EXPECT_EQ(Cycles(presidentFrames, BannerShow::President), 2) << "the cut item plays again whole";
    const Json playlist = Json::parse(playlistDuring)["playlist"];
    EXPECT_EQ(playlist["list"], "president:2,banner");
    EXPECT_EQ(playlist["position"], 1);
    EXPECT_EQ(playlist["started_by"], "control");
    EXPECT_TRUE(Json::parse(JsonText(StatusJson(core->Status())))["playlist"].is_null()) << "stop ends it";
}

// A play that waits for a playlist's item that ends by itself (no banner cut) is shown once even
// with Repeat checked, and the playlist goes on with the next item, with Repeat as it was.
TEST_F(Commanding, APlayAfterAPlaylistsOwnItemEndIsShownOnceWithRepeatChecked)
{
    f->chkRepeat->SetChecked(true);
    core->SetPlaylist(PlaylistRun::Plan{{{ShowId::Falling, std::nullopt}, {ShowId::Clock, std::nullopt}}, false, {}},
                      ShowOrigin::CommandLine);
    services.onPause = [&](unsigned) {
        if (Timeline().size() == 1) {
            Timeline().push_back("sent");
            Send(R"({"command": "play", "show": "president"})");
        }
        if (Timeline().size() == 6 && Timeline()[5] == "start " + kClock)
            Timeline().push_back(std::string("Repeat ") + (f->chkRepeat->Checked() ? "on" : "off") + " again");
    };
    int presidentFrames = 0;
    onFrame = [&](int) { presidentFrames += Timeline().size() == 4; };
    Settle();
    services.onPause = nullptr;
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"start " + kFalling, "sent", "end " + kFalling, "start " + kPresident,
                                                    "end " + kPresident, "start " + kClock, "Repeat on again",
                                                    "end " + kClock}));
    EXPECT_EQ(Cycles(presidentFrames, BannerShow::President), 1) << "shown once, not repeated";
}

// The all-day banner (one repeating banner item, as --show banner --repeat gives it): a play is
// shown once at the end of the banner's cycle, and then the banner repeats again.
TEST_F(Commanding, AfterACommandsShowTheAllDayBannerRepeatsAgain)
{
    f->chkRepeat->SetChecked(true);
    core->SetPlaylist(PlaylistRun::Plan{{{ShowId::Banner, std::nullopt}}, false, {}}, ShowOrigin::CommandLine);
    const int cycle = CycleShapeOf(BannerShow::Department).frames;
    int secondBannerFrames = 0;
    std::optional<bool> repeatDuringPresident, repeatAtSecondBanner;
    onFrame = [&](int frame) {
        if (frame == cycle + 5)
            Send(R"({"command": "play", "show": "president"})");
        if (Timeline().size() == 3 && !repeatDuringPresident)
            repeatDuringPresident = f->chkRepeat->Checked();
        if (Timeline().size() == 5 && Timeline()[4] == "start " + kBanner) {
            if (!repeatAtSecondBanner)
                repeatAtSecondBanner = f->chkRepeat->Checked();
            if (++secondBannerFrames == 3 * cycle + 5)
                Send(R"({"command": "stop"})");
        }
    };
    Settle();
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"start " + kBanner, "end " + kBanner, "start " + kPresident,
                                                    "end " + kPresident, "start " + kBanner, "end " + kBanner}));
    EXPECT_EQ(repeatDuringPresident, false) << "the command's show is shown once";
    EXPECT_EQ(repeatAtSecondBanner, true) << "Repeat as it was";
    EXPECT_EQ(Cycles(secondBannerFrames, BannerShow::Department), 4) << "the banner repeats again until stopped";
}

// Settings read again: naming the shows that run, the day's show goes on untouched (a repeating
// banner keeps repeating); naming others, they follow with Repeat as the settings give it; naming
// none, the playlist of the settings ends after its item.
TEST_F(Commanding, AReloadCarriesOnTheDaysShowOrReplacesIt)
{
    f->chkRepeat->SetChecked(true);
    const PlaylistRun::Plan allDay{{{ShowId::Banner, std::nullopt}}, false, {}};
    core->SetPlaylist(allDay, ShowOrigin::CommandLine);
    const int cycle = CycleShapeOf(BannerShow::Department).frames;
    int bannerFrames = 0;
    onFrame = [&](int frame) {
        bannerFrames += Timeline().size() == 1;
        if (frame == 5)
            core->ApplySettings({{}, std::nullopt, allDay, true});
        if (frame == 2 * cycle + 5)
            core->ApplySettings({{}, std::nullopt, PlaylistRun::Plan{{{ShowId::President, std::nullopt}}, false, {}}, false});
    };
    Settle();
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"start " + kBanner, "end " + kBanner, "start " + kPresident,
                                                    "end " + kPresident}));
    EXPECT_EQ(Cycles(bannerFrames, BannerShow::Department), 3) << "the same shows: the banner went on repeating";
    EXPECT_FALSE(f->chkRepeat->Checked()) << "the president once, as the settings' Repeat gives it";

    f->chkRepeat->SetChecked(true);
    core->SetPlaylist(allDay, ShowOrigin::Settings);
    frames = 0;
    onFrame = [&](int frame) {
        if (frame == cycle + 5)
            core->ApplySettings({{}, std::nullopt, std::nullopt, std::nullopt});
        // Once the banner's playlist has ended, Repeat alone would keep it going: cleared here.
        if (frame == 3 * cycle + 5)
            f->chkRepeat->SetChecked(false);
    };
    Settle();
    EXPECT_TRUE(Json::parse(JsonText(StatusJson(core->Status())))["playlist"].is_null());
}

TEST_F(Commanding, AFullQueueAnswersBusyAndStopDropsWhatWaits)
{
    std::vector<ControlPort::Outcome> outcomes;
    std::size_t queuedAtStop = 0;
    services.onPause = [&](unsigned) {
        if (!outcomes.empty())
            return;
        for (std::size_t i = 0; i <= CommandCore::kQueueLimit; ++i)
            outcomes.push_back(Send(R"({"command": "play", "show": "clock"})"));
        outcomes.push_back(Send(R"({"command": "stop"})"));
        queuedAtStop = core->Queued();
    };
    f->Button2->Click();
    services.onPause = nullptr;
    Settle();
    ASSERT_EQ(outcomes.size(), CommandCore::kQueueLimit + 2);
    EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), ControlPort::Outcome::Accepted), long(CommandCore::kQueueLimit) + 1);
    EXPECT_EQ(outcomes[CommandCore::kQueueLimit], ControlPort::Outcome::Busy);
    EXPECT_EQ(Json::parse(answers[CommandCore::kQueueLimit])["error"], "busy: 64 commands wait");
    EXPECT_EQ(queuedAtStop, 1u) << "stop drops what waits";
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"start " + kFalling, "end " + kFalling})) << "no clock show ran";
    EXPECT_EQ(core->Queued(), 0u);
}

TEST_F(Commanding, AFontCommandSetsTheDisplayFontOnBothCanvasesAndARefusalIsAnsweredAtOnce)
{
    ASSERT_EQ(Send(R"({"command": "font", "face": "AR PL UMing TW", "height": -30, "color": "#102030"})"),
              ControlPort::Outcome::Accepted);
    Settle();
    for (const TFont* font : {&f->Canvas()->Font, &f->Image1->Canvas()->Font, &f->FontDialog1->Font}) {
        EXPECT_EQ(font->Name(), "AR PL UMing TW");
        EXPECT_EQ(font->Height(), -30);
        EXPECT_EQ(font->Color(), RGB(0x10, 0x20, 0x30));
    }
    EXPECT_EQ(Json::parse(JsonText(StatusJson(core->Status())))["font"], Json::parse(R"({"face": "AR PL UMing TW", "height": -30, "color": "#102030"})"));

    EXPECT_EQ(Send(R"({"command": "play", "show": "fireworks", "id": "x"})"), ControlPort::Outcome::Refused);
    const Json refusal = Json::parse(answers.back());
    EXPECT_EQ(refusal["ok"], false);
    EXPECT_EQ(refusal["field"], "show");
    EXPECT_EQ(refusal["id"], "x");
    EXPECT_EQ(core->Queued(), 0u);
}

TEST_F(Commanding, AWaitingCommandIsCancelledByItsIdAndTheStatusTellsWhatBecameOfEachCommandWithAnId)
{
    std::vector<ControlPort::Answer> cancels;
    services.onPause = [&](unsigned) {
        if (!cancels.empty())
            return;
        for (const char* id : {"a", "b", "c"})
            Send(std::string(R"({"command": "play", "show": "clock", "id": ")") + id + "\"}");
        Send(R"({"command": "play", "show": "clock"})");  // no id: nothing to tell of
        cancels.push_back(core->Cancel("b", "HTTP 10.0.0.2"));
        cancels.push_back(core->Cancel("b", "HTTP 10.0.0.2"));  // gone already
        cancels.push_back(core->Cancel("", "HTTP 10.0.0.2"));
        const BoothStatus waiting = core->Status();
        ASSERT_EQ(waiting.queue.size(), 3u);
        EXPECT_EQ(waiting.queue[0].id, "a");
        EXPECT_EQ(waiting.queue[1].id, "c");
        EXPECT_EQ(waiting.queue[2].id, "");
        Send(R"({"command": "stop", "id": "s"})");  // drops a, c and the one without an id
    };
    f->Button2->Click();
    services.onPause = nullptr;
    Settle();
    ASSERT_EQ(cancels.size(), 3u);
    EXPECT_EQ(cancels[0].outcome, ControlPort::Outcome::Answered);
    EXPECT_EQ(cancels[0].id, "b");
    EXPECT_EQ(cancels[1].outcome, ControlPort::Outcome::Refused);
    EXPECT_EQ(cancels[1].error, "nothing waits under id \"b\"");
    EXPECT_EQ(cancels[2].outcome, ControlPort::Outcome::Refused);
    EXPECT_EQ(Timeline(), (std::vector<std::string>{"start " + kFalling, "end " + kFalling})) << "no clock show ran";

    // Idle, a play is carried out at once; a command without an id leaves no trace.
    Send(R"({"command": "play", "show": "clock", "id": "d"})");
    Send(R"({"command": "repeat", "on": false})");
    Settle();
    EXPECT_EQ(Timeline().back(), "end " + kClock);
    EXPECT_EQ(Json::parse(JsonText(StatusJson(core->Status())))["finished"], Json::parse(R"([
        {"id": "b", "fate": "cancelled", "why": "HTTP 10.0.0.2"},
        {"id": "a", "fate": "dropped", "why": "stop"},
        {"id": "c", "fate": "dropped", "why": "stop"},
        {"id": "s", "fate": "carried_out"},
        {"id": "d", "fate": "carried_out"}])"));

    // Only the last few are told of, oldest first.
    for (int i = 0; i < 20; ++i)
        Send(R"({"command": "repeat", "on": false, "id": "r)" + std::to_string(i) + "\"}");
    Settle();
    const BoothStatus status = core->Status();
    ASSERT_EQ(status.finished.size(), CommandCore::kFinishedKept);
    EXPECT_EQ(status.finished.front().id, "r4");
    EXPECT_EQ(status.finished.back().id, "r19");

    // A command at its instant (the hall's, in step) is being carried out, not waiting.
    auto now = ReadCommand(std::string(R"({"command": "repeat", "on": false, "id": "n"})"));
    ASSERT_TRUE(std::holds_alternative<Command>(now));
    EXPECT_EQ(core->CarryOutNow(std::get<Command>(now), "hall", ShowOrigin::Hall).outcome, ControlPort::Outcome::Accepted);
    EXPECT_EQ(core->Cancel("n", "HTTP 10.0.0.2").outcome, ControlPort::Outcome::Refused);
    Settle();
    EXPECT_EQ(core->Status().finished.back().id, "n");
    EXPECT_EQ(core->Status().finished.back().fate, BoothStatus::Fate::CarriedOut);
}

TEST_F(Commanding, ClosingDropsWhatWaitsAndTellsWhy)
{
    services.onPause = [&](unsigned) {
        if (core->Queued() == 0 && core->Open()) {
            Send(R"({"command": "play", "show": "clock", "id": "late"})");
            core->SetOpen(false, "2026-12-18T10:00:00+08:00");
        }
    };
    f->Button2->Click();
    services.onPause = nullptr;
    Settle();
    const BoothStatus status = core->Status();
    ASSERT_EQ(status.finished.size(), 1u);
    EXPECT_EQ(status.finished[0].id, "late");
    EXPECT_EQ(status.finished[0].fate, BoothStatus::Fate::Dropped);
    EXPECT_EQ(status.finished[0].why, "the booth closed");
}

}  // namespace

// A show starts on the window as the window system keeps it: a play or a playlist waits until
// the window has settled; a command that starts nothing does not.
class CommandingAWindowThatSettles : public Commanding {
protected:
    void SetUp() override
    {
        Commanding::SetUp();
        hears.Cancel();
        core.reset();
        CommandCore::Settings settings;
        settings.windowSettled = [this](std::function<void()> then) {
            ++asks;
            if (settled)
                return true;
            whenSettled = std::move(then);
            return false;
        };
        core.emplace(*f, *booth, settings);
        hears = booth->Subscribe(*core);
        core->Begin();
    }

    bool settled = false;
    int asks = 0;
    std::function<void()> whenSettled;
};

TEST_F(CommandingAWindowThatSettles, AShowWaitsForTheWindowOtherCommandsDoNot)
{
    struct Case {
        const char* name;
        const char* command;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"a play", R"({"command": "play", "show": "president"})", {"start " + kPresident, "end " + kPresident}},
        {"a playlist", R"({"command": "playlist", "list": "clock"})", {"start " + kClock, "end " + kClock}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settled = false;
        whenSettled = nullptr;
        Timeline().clear();
        f->chkRepeat->SetChecked(true);
        ASSERT_EQ(Send(R"({"command": "repeat", "on": false})"), ControlPort::Outcome::Accepted);
        ASSERT_EQ(Send(c.command), ControlPort::Outcome::Accepted);
        Settle();
        EXPECT_FALSE(f->chkRepeat->Checked()) << "the repeat before it was carried out at once";
        EXPECT_TRUE(Timeline().empty()) << "a show started on a window still settling";
        ASSERT_TRUE(whenSettled) << "nothing asked to hear when the window settles";
        settled = true;
        whenSettled();
        Settle();
        EXPECT_EQ(Timeline(), c.shown);
    }
}
