#include "app/PlayJournal.h"
#include "app/PlayOutbox.h"
#include "control/CalendarDays.h"
#include "hall/HallReport.h"
#include "hall/PlayCollector.h"
#include "platform/base/ZoneRules.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <filesystem>
#include <fstream>

namespace {

using Json = nlohmann::json;

std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// A booth's record of plays (a journal told of shows directly) and its outbox, whose messages
// are caught here instead of reaching a broker.
class PlayOutboxFiles : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        journal.emplace(NamedZone("UTC"), PlayJournal::Settings{dir.string(), "east-1", {}, {},
                                                                [this](const std::string& path, long long offset,
                                                                       const std::string& line) { outbox->Final(path, offset, line); }});
        outbox.emplace(PlayOutbox::Settings{dir.string(), "east-1",
                                            [this](const std::string& payload) {
                                                if (!brokerThere)
                                                    return false;
                                                sent.push_back(Json::parse(payload));
                                                return true;
                                            },
                                            [this](std::string& path, long long& offset) { return journal->RunningLine(path, offset); }});
    }
    void TearDown() override
    {
        journal.reset();  // a play still running is final now, and told to the outbox
        outbox.reset();
        TempFolderTest::TearDown();
    }
    void Play(const char* name, const std::string& guest = {})
    {
        ShowRecord show;
        show.id = ParseShowName(name);
        show.name = name;
        show.caption = name;
        show.origin = ShowOrigin::Hall;
        show.guestTitle = guest;
        show.startedAt = std::chrono::system_clock::now();
        journal->ShowStarted(show);
        if (!running)
            journal->ShowEnded(show);
    }
    std::vector<std::string> Keys() const
    {
        std::vector<std::string> keys;
        for (const Json& message : sent)
            keys.push_back(message["key"]);
        return keys;
    }
    std::string Today() const { return DateText(LocalDayAt(std::time(nullptr), *NamedZone("UTC"))); }

    std::optional<PlayJournal> journal;
    std::optional<PlayOutbox> outbox;
    std::vector<Json> sent;
    bool brokerThere = true;
    bool running = false;
};

TEST_F(PlayOutboxFiles, EachFinalLineGoesUntilTheCollectorAcknowledgesIt)
{
    Play("clock");
    Play("guest", "卜部長");
    Play("president");
    ASSERT_EQ(sent.size(), 3u) << "each play is sent as it ends";
    EXPECT_EQ(sent[1]["record"]["guest_title"], "卜部長");
    EXPECT_EQ(sent[1]["record"]["completed"], true);
    const std::vector<std::string> keys = Keys();
    EXPECT_EQ(keys[0], Today() + "/0");
    // Each key names where its line starts in the day's file.
    const std::string file = PlayJournal::FileOfDay(dir.string(), *ParseDate(Today()));
    std::ifstream in(file, std::ios::binary);
    const long long second = std::stoll(keys[1].substr(11));
    std::string at(2, '\0');
    in.seekg(second - 1);
    in.read(at.data(), 2);
    EXPECT_EQ(at, "\n{") << "the second key starts a line";

    // Another booth sharing the folder: its lines are its own to send.
    const std::string westKey = Today() + "/" + std::to_string(std::filesystem::file_size(file));
    std::ofstream(file, std::ios::app) << Lines(file)[0].replace(Lines(file)[0].find("east-1"), 6, "west-2") << "\n";
    running = true;
    Play("banner");  // runs on: its line is not final
    sent.clear();
    EXPECT_EQ(outbox->SendUnacknowledged(), 3) << "nothing acknowledged yet: the three again, not the running play";
    EXPECT_EQ(Keys(), keys);

    // The collector's acknowledgement marks its keys once; keys that are not keys are ignored
    // (no file outside the folder is touched), and so are keys this booth never sent: another
    // booth's line, and a line not written yet.
    const Json ack{{"keys", {keys[0], keys[2], keys[0], "../../../tmp/x/1", "2026-13-40/5", Today() + "/-1", 7, westKey,
                             Today() + "/999999"}}};
    EXPECT_EQ(outbox->Acknowledged(ack.dump()), 2);
    EXPECT_EQ(PlayOutbox::AcknowledgedOffsets(dir.string(), Today()),
              (std::set<long long>{std::stoll(keys[0].substr(11)), std::stoll(keys[2].substr(11))}));
    sent.clear();
    EXPECT_EQ(outbox->SendUnacknowledged(), 1);
    EXPECT_EQ(Keys(), std::vector<std::string>{keys[1]});

    // A broker gone stops the sending; what is left goes next time.
    brokerThere = false;
    sent.clear();
    EXPECT_EQ(outbox->SendUnacknowledged(), 0);
    EXPECT_EQ(outbox->Acknowledged(Json{{"keys", Json::array({keys[1]})}}.dump()), 1);
    brokerThere = true;
    EXPECT_EQ(outbox->SendUnacknowledged(), 0) << "all three acknowledged";
}

// The collector keeps a record once however often it comes, across its own restarts, and only
// from the booth whose topic it came on; the report splits the hall by booth.
TEST_F(PlayOutboxFiles, TheCollectorKeepsEachRecordOnceAndReportsPerBooth)
{
    Play("clock");
    Play("guest", "卜部長");
    ASSERT_EQ(sent.size(), 2u);
    const std::filesystem::path hall = dir / "hall";
    std::string error;
    {
        PlayCollector collector(hall.string());
        ASSERT_TRUE(collector.Open(error)) << error;
        for (const Json& message : sent)
            EXPECT_EQ(collector.Take("east-1", message.dump(), error), message["key"].get<std::string>()) << error;
        EXPECT_EQ(collector.Take("east-1", sent[0].dump(), error), sent[0]["key"].get<std::string>()) << "again: acknowledged";
        EXPECT_FALSE(collector.Take("west-2", sent[0].dump(), error)) << "a record of east-1 on west-2's topic";
        EXPECT_NE(error.find("east-1"), std::string::npos) << error;
        EXPECT_FALSE(collector.Take("east-1", R"({"key":"x","record":{"start":"2026"}})", error));
        EXPECT_FALSE(collector.Take("east-1", "not json", error));
    }
    PlayCollector restarted(hall.string());
    ASSERT_TRUE(restarted.Open(error)) << error;
    EXPECT_TRUE(restarted.Take("east-1", sent[1].dump(), error));
    const std::string file = PlayJournal::FileOfDay(hall.string(), *ParseDate(Today()));
    ASSERT_EQ(Lines(file).size(), 2u) << "each record once";

    // A second booth's play, sent as its outbox would.
    Json west = sent[0];
    west["record"]["booth"] = "west-2";
    west["record"]["completed"] = false;
    ASSERT_TRUE(restarted.Take("west-2", west.dump(), error)) << error;
    const std::time_t now = std::time(nullptr);
    error.clear();
    const Json report = Json::parse(HallReport(hall.string(), "", now, true, error));
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_EQ(report["booths"].size(), 2u);
    EXPECT_EQ(report["booths"][0]["booth"], "east-1");
    EXPECT_EQ(report["booths"][0]["shows"].size(), 2u);
    EXPECT_EQ(report["booths"][0]["guest_titles"][0]["guest_title"], "卜部長");
    EXPECT_EQ(report["booths"][1]["cut_short"], 1) << "a record says whether its play completed";
    EXPECT_EQ(report["shows"][0]["times"], 2) << "the hall's sum: clock twice";
    const std::string text = HallReport(hall.string(), Today(), now, false, error);
    EXPECT_NE(text.find("== booth west-2 =="), std::string::npos) << text;
    EXPECT_NE(text.find("== the hall (2 booths) =="), std::string::npos) << text;
    HallReport(hall.string(), "yesterday", now, false, error);
    EXPECT_FALSE(error.empty());
}

}  // namespace
