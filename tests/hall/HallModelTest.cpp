// The hall as its page and its alerts see it: who is online, offline or unknown (the hall cut
// off), what each alert needs, who carried out or refused a command, and what a page that holds
// a version is sent.
#include "hall/AlertLines.h"
#include "hall/HallModel.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// The instant that the other times are offsets from. Expected texts such as 10:01:03 are this plus
// 63 s, so moving it breaks them.
const Instant kT0 = *ParseIsoInstant("2026-12-18T10:00:00Z");

// A booth's status sent at `sent` by its clock.
std::string Status(Json fields, Instant sent = kT0)
{
    // The defaults describe a healthy booth: online, open with no change of hours ahead, its clock
    // right. A test names just the fields that differ. Status({}) passes a null Json, not an empty
    // object, and update() throws on null, hence the check before it.
    Json status{{"online", true}, {"open", true}, {"next_change", nullptr}, {"time", IsoInstantText(sent)}};
    if (fields.is_object())
        status.update(fields);
    return status.dump();
}

// Returns null when the booth has no card. Indexing that null result gives null again, so a
// missing card fails the comparison instead of ending the test with an exception.
Json CardOf(const HallModel& model, const std::string& booth, Instant now)
{
    const Json whole = model.Whole(now);
    for (const Json& card : whole["booths"])
        if (card["booth"] == booth)
            return card;
    return nullptr;
}

// Needs a card that exists, since indexing a const null Json throws. Being a set, it ignores the
// order of the alerts and counts two of one kind once.
std::set<std::string> Kinds(const Json& card)
{
    std::set<std::string> kinds;
    for (const Json& alert : card["alerts"])
        kinds.insert(alert["kind"].get<std::string>());
    return kinds;
}

TEST(HallModel, OnlineUntilTwoStatusesMissedOfflineByItsWillUnknownWhileCutOff)
{
    HallModel model;
    model.Connected(kT0);
    model.Status("b1", Status({}), kT0);
    model.Status("b2", Status({}), kT0);
    // The will carries no hours. That b2 should be open now is known from the status before it, so
    // the model has to keep those hours when the will replaces the rest.
    model.Status("b2", R"({"online": false, "instance": "9f"})", kT0 + 1s);  // its will
    EXPECT_EQ(CardOf(model, "b1", kT0)["state"], "online");
    EXPECT_EQ(CardOf(model, "b2", kT0)["state"], "offline") << "a will says offline at once";
    EXPECT_EQ(Kinds(CardOf(model, "b2", kT0)), std::set<std::string>{"offline"})
        << "its hours from the status before its will: it should be open";
    EXPECT_TRUE(CardOf(model, "b2", kT0)["show"].is_null());

    // Tick tells whether the passing of time changed anything: false at exactly 60 s, true at 61
    // s, when b1 goes offline. The limit itself still counts as online.
    EXPECT_FALSE(model.Tick(kT0 + 60s)) << "two periods (60 s) without a status: still online";
    EXPECT_EQ(CardOf(model, "b1", kT0 + 60s)["state"], "online");
    EXPECT_TRUE(model.Tick(kT0 + 61s));
    EXPECT_EQ(CardOf(model, "b1", kT0 + 61s)["state"], "offline") << "a status missed twice, and more";
    EXPECT_EQ(CardOf(model, "b1", kT0 + 61s)["seen"], "2026-12-18T10:00:00.000Z");

    // A fresh status brings b1 back online just before the cut, so that the state after the
    // reconnection can be told from the earlier silence.
    model.Status("b1", Status({}, kT0 + 62s), kT0 + 62s);
    model.Cut(kT0 + 63s, "the broker went away");
    for (const char* booth : {"b1", "b2"})
        EXPECT_EQ(CardOf(model, booth, kT0 + 63s)["state"], "unknown") << booth << ": nothing is known while cut off";
    const Json whole = model.Whole(kT0 + 70s);
    EXPECT_EQ(whole["connection"], Json::parse(R"({"up": false, "since": "2026-12-18T10:01:03.000Z", "why": "the broker went away"})"));
    // The silence is now counted from the reconnection. b1's last status came at 62 s, which alone
    // would make it offline after 122 s; counted from 80 s it stays online until 140 s, so 139 s
    // is online and 141 s is offline.
    model.Connected(kT0 + 80s);
    EXPECT_EQ(CardOf(model, "b1", kT0 + 80s)["state"], "online");
    model.Tick(kT0 + 139s);
    EXPECT_EQ(CardOf(model, "b1", kT0 + 139s)["state"], "online")
        << "its statuses while the hall was cut off never came: 60 s from the hall's return";
    model.Tick(kT0 + 141s);
    EXPECT_EQ(CardOf(model, "b1", kT0 + 141s)["state"], "offline");
    EXPECT_TRUE(model.Whole(kT0 + 80s)["connection"]["up"]);

    // A status that cannot be read still makes a card, so the booth shows up with the reason
    // instead of vanishing from the hall.
    model.Status("b3", "{\"online\": true, \"show\": " + std::string(20, '[') + std::string(20, ']') + "}", kT0 + 81s);
    const Json unreadable = CardOf(model, "b3", kT0 + 81s);
    EXPECT_EQ(unreadable["state"], "unreadable");
    EXPECT_EQ(unreadable["error"]["text"], "unreadable status: the status nests deeper than 8");
    model.Status("b1", "", kT0 + 82s);
    EXPECT_TRUE(CardOf(model, "b1", kT0 + 82s).is_null()) << "a cleared retained status: the booth left the hall";
    // Neither name may become a card: the first holds a slash, and "all" is the target that
    // commands use for the whole hall. The two booths counted are b2 and b3, as b1 has just left.
    model.Status("no/such", Status({}), kT0);
    model.Status("all", Status({}), kT0);
    EXPECT_EQ(model.Booths(), 2u) << "only booth IDs become cards";
}

// Each alert from what the status carries, at `now` after the status came at kT0.
TEST(HallModel, AlertsFromTheStatus)
{
    struct Case {
        const char* what;
        Json status;
        std::chrono::seconds after;  // when the card is looked at, after the status came
        std::set<std::string> alerts;
    };
    // Status() fills in open and a null next_change, so this stands for a booth that went offline
    // while open with no closing time ahead.
    const Json gone{{"online", false}};
    // The limits are tried from both sides. 21 late frames of 2000 are 1.05 % and alert, while 20
    // are exactly 1 % and do not; 50 of 99 is far more, but too few frames were presented to
    // judge. An offline booth alerts when it should be open at the moment of looking: with
    // next_change at 10:00:10 and a look at 20 s, open has turned into closed, or closed into
    // open.
    const std::vector<Case> cases = {
        {"online, open", {}, 0s, {}},
        {"its will while open until later", {{"online", false}, {"next_change", "2026-12-18T18:00:00Z"}}, 0s, {"offline"}},
        {"its will while open for ever", gone, 0s, {"offline"}},
        {"its will, and closed since", {{"online", false}, {"next_change", "2026-12-18T10:00:10Z"}}, 20s, {}},
        {"its will while closed", {{"online", false}, {"open", false}, {"next_change", "2026-12-18T11:00:00Z"}}, 0s, {}},
        {"its will while closed, and open since",
         {{"online", false}, {"open", false}, {"next_change", "2026-12-18T10:00:10Z"}}, 20s, {"offline"}},
        {"silent for two periods while open", {}, 61s, {"offline"}},
        {"late frames over 1 %", {{"recent_frames", {{"presented", 2000}, {"late", 21}, {"seconds", 600}}}}, 0s, {"late"}},
        {"late frames at 1 %", {{"recent_frames", {{"presented", 2000}, {"late", 20}, {"seconds", 600}}}}, 0s, {}},
        {"late frames of too few", {{"recent_frames", {{"presented", 99}, {"late", 50}, {"seconds", 2}}}}, 0s, {}},
        {"another booth with its ID", {{"same_id", {"9f3c"}}}, 0s, {"same_id"}},
        {"its clock 1.5 s behind", {{"time", "2026-12-18T09:59:58.500Z"}}, 0s, {"clock"}},
        {"its clock 1.5 s ahead", {{"time", "2026-12-18T10:00:01.500Z"}}, 0s, {"clock"}},
        {"its clock 0.9 s behind", {{"time", "2026-12-18T09:59:59.100Z"}}, 0s, {}},
        {"its record cannot be written", {{"record_error", "No space left on device"}}, 0s, {"record"}},
        {"the broker refuses it", {{"hall_errors", {"the broker refused the message on booth/b1/status"}}}, 0s, {"error"}},
    };
    for (const Case& c : cases) {
        HallModel model;
        model.Connected(kT0 - 1s);
        model.Status("b1", Status(c.status), kT0);
        // Alerts() takes no instant, so Tick first brings the model to the moment at which the
        // card is looked at. The card and the hall's list must then agree.
        model.Tick(kT0 + c.after);
        EXPECT_EQ(Kinds(CardOf(model, "b1", kT0 + c.after)), c.alerts) << c.what;
        std::set<std::string> listed;
        for (const HallModel::Alert& alert : model.Alerts())
            listed.insert(alert.kind);
        EXPECT_EQ(listed, c.alerts) << c.what << ": the hall's list";
    }
    // Cut off, an offline booth that should be open is not known to be offline.
    HallModel model;
    model.Connected(kT0 - 1s);
    model.Status("b1", Status(gone), kT0);
    // The same booth would alert as offline while the hall is connected. The cut withdraws the
    // alert, since the booth may have come back unseen.
    model.Cut(kT0 + 1s, "lost");
    EXPECT_TRUE(model.Alerts().empty());
}

TEST(HallModel, RefusalsAlertForTenMinutesAndAnswerTheCommand)
{
    HallModel model;
    model.Connected(kT0);
    for (const char* booth : {"b1", "b2", "b3"})
        model.Status(booth, Status({}), kT0);
    // k1 goes to the whole hall with an instant to play at, k2 to one booth at once. The events
    // below answer k1 alone.
    model.CommandSent("k1", "all", "play president", "2026-12-18T10:00:02.000Z", kT0);
    model.CommandSent("k2", "booth:b1", "stop", "", kT0);
    model.Event("b1", R"({"event": "accepted", "id": "k1", "command": "play president"})", kT0 + 100ms);
    model.Event("b1", R"({"event": "accepted", "id": "k1", "command": "play president"})", kT0 + 100ms);
    model.Event("b2", R"({"event": "error", "id": "k1", "error": "unknown show"})", kT0 + 100ms);
    // Three events from b3 follow its path: a started show is no answer, the acceptance counts it
    // as having carried the command out, and the error at 2 s moves it to the refusals. It must
    // not stand in both lists.
    model.Event("b3", R"({"event": "show started", "id": "k1"})", kT0 + 100ms);
    model.Event("b3", R"({"event": "accepted", "id": "k1", "command": "play president"})", kT0 + 100ms);
    model.Event("b3", R"({"event": "error", "id": "k1", "error": "closed until 18:00"})", kT0 + 2s);
    // An answer to a command the hall did not send, and bytes that are not JSON, leave the lists
    // as they are.
    model.Event("b3", R"({"event": "accepted", "id": "other"})", kT0 + 100ms);
    model.Event("b3", "not json", kT0 + 100ms);
    const Json commands = model.Whole(kT0 + 1s)["commands"];
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0]["id"], "k2") << "newest first";
    EXPECT_EQ(commands[1]["carried"], Json::parse(R"(["b1"])")) << "each booth once";
    EXPECT_EQ(commands[1]["refused"], Json::parse(R"([{"booth": "b2", "why": "unknown show"},
                                                       {"booth": "b3", "why": "closed until 18:00"}])"))
        << "a refusal at the instant after the booth took the command";
    EXPECT_EQ(commands[1]["at"], "2026-12-18T10:00:02.000Z");

    EXPECT_EQ(Kinds(CardOf(model, "b2", kT0 + 1s)), std::set<std::string>{"refused"});
    EXPECT_EQ(CardOf(model, "b2", kT0 + 1s)["error"]["text"], "refused: unknown show");
    // Fresh statuses keep b2 online; without them its silence would add an offline alert to the
    // one under test. The refusal came at 100 ms, so at 10 min it is 599.9 s old and still alerts,
    // and at 10 min 200 ms it is 600.1 s old and does not.
    model.Status("b2", Status({}, kT0 + 9min + 30s), kT0 + 9min + 30s);
    model.Tick(kT0 + 10min);
    EXPECT_EQ(Kinds(CardOf(model, "b2", kT0 + 10min)), std::set<std::string>{"refused"});
    model.Status("b2", Status({}, kT0 + 10min), kT0 + 10min);
    // True because the alert ran out, although no message came: pages have to be told about this
    // change too.
    EXPECT_TRUE(model.Tick(kT0 + 10min + 200ms));
    EXPECT_TRUE(Kinds(CardOf(model, "b2", kT0 + 10min + 200ms)).empty()) << "a refusal older than 10 minutes";
    EXPECT_EQ(CardOf(model, "b2", kT0 + 10min + 200ms)["error"]["text"], "refused: unknown show") << "still the last error";

    // The broker's own refusal is kept apart from the booths' refusals, in a field of the command.
    // k2 is at index 0 as the newest.
    model.CommandRefusedByBroker("k2", "not authorized");
    EXPECT_EQ(model.Whole(kT0 + 11min)["commands"][0]["broker_refused"], "not authorized");
    // With k1 and k2 these make 32 commands, more than the model keeps.
    for (int i = 0; i < 30; ++i)
        model.CommandSent(std::string("m").append(std::to_string(i)), "all", "stop", "", kT0);
    EXPECT_EQ(model.Whole(kT0 + 11min)["commands"].size(), HallModel::kCommandsKept);
}

// A page holding version V is sent the cards and commands changed after it, and the booths gone.
TEST(HallModel, SinceAVersionOnlyWhatChanged)
{
    HallModel model;
    model.Connected(kT0);
    for (const char* booth : {"b1", "b2", "b3", "b4"})
        model.Status(booth, Status({}), kT0);
    // Taken once the four booths are in, so the three changes that follow are all that a page
    // holding this version lacks: b2 changed, b4 gone, one command new.
    const unsigned long long held = model.Version();
    model.Status("b2", Status({{"guest_title", "卜部長"}}), kT0 + 1s);
    model.Status("b4", "", kT0 + 1s);
    model.CommandSent("k1", "all", "stop", "", kT0 + 1s);
    const Json since = model.Since(held, kT0 + 1s);
    EXPECT_FALSE(since["whole"]);
    ASSERT_EQ(since["booths"].size(), 1u) << "b1 and b3 did not change";
    EXPECT_EQ(since["booths"][0]["booth"], "b2");
    EXPECT_EQ(since["booths"][0]["guest_title"], "卜部長");
    EXPECT_EQ(since["gone"], Json::parse(R"(["b4"])"));
    EXPECT_EQ(since["commands"].size(), 1u);
    // The answer carries the version it brings the page to. Asking again with that version yields
    // nothing, which is what the next lines check.
    EXPECT_EQ(since["version"], model.Version());
    const Json nothing = model.Since(model.Version(), kT0 + 2s);
    EXPECT_TRUE(nothing["booths"].empty() && nothing["gone"].empty() && nothing["commands"].empty());
    // A page that holds nothing asks from version 0 and gets every booth still in the hall: b1, b2
    // and b3.
    EXPECT_EQ(model.Since(0, kT0 + 2s)["booths"].size(), 3u);
}

TEST(HallModel, ThumbnailsOnlySmallPicturesOfKnownBooths)
{
    HallModel model;
    model.Connected(kT0);
    model.Status("b1", Status({}), kT0);
    // Real opening bytes with filler behind them. Both are accepted, so the type is told from the
    // opening bytes and the picture is not decoded.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(1000, 'j');
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(100, 'p');
    const unsigned long long held = model.Version();
    EXPECT_TRUE(model.ThumbnailCame("b1", jpeg, kT0));
    EXPECT_EQ(model.ThumbnailOf("b1")->type, "image/jpeg");
    const Json since = model.Since(held, kT0);
    EXPECT_TRUE(since["booths"].empty()) << "a new thumbnail is not a new card";
    ASSERT_TRUE(since["thumbnails"].contains("b1"));
    // The number stands for the picture's version. It is sent apart from the cards, so a new
    // picture does not resend the whole card, and it grows when a picture is replaced, so a page
    // can tell that its copy is old.
    const long first = since["thumbnails"]["b1"];
    EXPECT_EQ(CardOf(model, "b1", kT0)["thumbnail"], first);
    EXPECT_TRUE(model.ThumbnailCame("b1", png, kT0));
    EXPECT_GT(CardOf(model, "b1", kT0)["thumbnail"].get<long>(), first);
    EXPECT_FALSE(model.ThumbnailCame("b1", jpeg + std::string(HallModel::kThumbnailBytes, 'x'), kT0)) << "over 16 KiB";
    EXPECT_FALSE(model.ThumbnailCame("b1", "<script>alert(1)</script>", kT0)) << "not a picture";
    EXPECT_FALSE(model.ThumbnailCame("b9", jpeg, kT0)) << "a booth the hall does not know";
    // The refused pictures left the last good one in place.
    EXPECT_EQ(model.ThumbnailOf("b1")->bytes, png);
    EXPECT_EQ(model.ThumbnailOf("b9"), nullptr);
}

TEST(HallModel, WhatABoothSaysIsBounded)
{
    HallModel model;
    model.Connected(kT0);
    Json groups = Json::array();
    for (int i = 0; i < 40; ++i)
        groups.push_back(std::string("g").append(std::to_string(i)));
    model.Status("b1", Status({{"guest_title", std::string(3000, 'x') + "長"}, {"groups", groups}}), kT0);
    const Json card = CardOf(model, "b1", kT0);
    // The 3 bytes on top are the UTF-8 length of the "…" put where the text was cut.
    EXPECT_LE(card["guest_title"].get<std::string>().size(), HallModel::kTextKept + 3);
    EXPECT_EQ(card["groups"].size(), 16u);
    EXPECT_EQ(card["groups"][0], "g0");
    // The title is 199 + 3 + 3 = 205 bytes. The limit falls inside the first 長, so that character
    // is dropped whole; cutting through it would leave invalid UTF-8, which nlohmann's dump()
    // refuses by throwing.
    model.Status("b2", Status({{"guest_title", std::string(199, 'x') + "長長"}}), kT0);
    const std::string cut = CardOf(model, "b2", kT0)["guest_title"];
    EXPECT_EQ(cut, std::string(199, 'x') + "…") << "cut at a character's start";
    // Groups that are not an array count as none, and the rest of the status is still used.
    model.Status("b3", Status({{"groups", "east"}}), kT0);
    EXPECT_TRUE(CardOf(model, "b3", kT0)["groups"].empty());
}

TEST(AlertLines, RaisedAndClearedOnceKeptWhileCutOff)
{
    AlertLines lines;
    // Shortens each JSON line to "state booth alert", with "-" where the line names no booth, as
    // for the hall's own cut_off. The texts are left out and checked once at the end.
    const auto kinds = [](const std::vector<std::string>& made) {
        std::vector<std::string> said;
        for (const std::string& line : made) {
            const Json json = Json::parse(line);
            said.push_back(json["state"].get<std::string>() + " " + json.value("booth", "-") + " " + json["alert"].get<std::string>());
        }
        return said;
    };
    using V = std::vector<std::string>;
    // An alert is the same one while its booth and kind stay the same, even if its text changes.
    // Refusals differ: two texts from one booth are two alerts, each raised and cleared by itself.
    const HallModel::Alert late{"b1", "late", "21 of 2000"};
    const HallModel::Alert later{"b1", "late", "30 of 2000"};
    const HallModel::Alert refused1{"b2", "refused", "refused a command: one"};
    const HallModel::Alert refused2{"b2", "refused", "refused a command: two"};
    EXPECT_EQ(kinds(lines.Changes({late, refused1}, true, "", kT0)), (V{"raised b1 late", "raised b2 refused"}));
    EXPECT_EQ(kinds(lines.Changes({later, refused1}, true, "", kT0)), V{}) << "the same alert, its figures changed";
    EXPECT_EQ(kinds(lines.Changes({later, refused1, refused2}, true, "", kT0)), V{"raised b2 refused"}) << "each refusal";
    // The empty list does not mean that all is well, since the hall sees nothing while cut off.
    // The three alerts raised before stay raised and are settled at the reconnection, where both
    // refusals are cleared and the late one lives on.
    EXPECT_EQ(kinds(lines.Changes({}, false, "lost", kT0)), V{"raised - cut_off"});
    EXPECT_EQ(kinds(lines.Changes({}, false, "lost", kT0)), V{}) << "while cut off, nothing is cleared";
    EXPECT_EQ(kinds(lines.Changes({later}, true, "", kT0)),
              (V{"cleared - cut_off", "cleared b2 refused", "cleared b2 refused"}));
    // The alert was last seen as "30 of 2000", but the line that clears it repeats the text of the
    // line that raised it, so the two can be paired.
    const Json line = Json::parse(lines.Changes({}, true, "", kT0).at(0));
    EXPECT_EQ(line, Json::parse(R"({"time": "2026-12-18T10:00:00.000Z", "state": "cleared", "booth": "b1", "alert": "late",
                                    "text": "21 of 2000"})"))
        << "cleared with the text it was raised with";
}

}  // namespace
