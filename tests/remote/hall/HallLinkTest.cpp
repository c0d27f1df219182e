// What the booth does with the hall's commands, whatever carried them (the broker is tried by
// the hall's real-window test): each once, none stale, one with an instant at that instant.
#include "remote/hall/HallLink.h"

#include "support/CommandFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

const std::string kFalling = "\xb1\xdb\xc2\xe0\xa6\x72";    // 旋轉字
const std::string kPresident = "\xc1\x60\xb2\xce\xa6\x6e";  // 總統好

class HallCommands : public CommandFixture {
protected:
    std::string Message(const std::string& fields, Instant sent) const
    {
        return "{" + fields + R"(, "sent": ")" + IsoInstantText(sent) + "\"}";
    }
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(HallCommands, EachOnceNoneStaleAndOneWithAnInstantAtThatInstant)
{
    HallLink hall(*core, HallLink::Settings{{}, "b1", {}});
    f->chkRepeat->SetChecked(false);
    const Instant now = NowInstant();
    hall.Receive("booth/b1/command", Message(R"("command": "play", "show": "clock", "id": "old")", now - 20s));
    hall.Receive("booth/all/command", Message(R"("command": "play", "show": "falling", "id": "f")", now));
    hall.Receive("booth/b1/command", Message(R"("command": "play", "show": "falling", "id": "f")", now));
    Settle();
    EXPECT_EQ(services.showNews, (std::vector<std::string>{"start " + kFalling, "end " + kFalling}))
        << "the stale command never played, the falling show once";

    const Instant at = NowInstant() + 300ms;
    hall.Receive("booth/all/command",
                 Message(R"("command": "play", "show": "president", "id": "p", "at": ")" + IsoInstantText(at) + "\"", NowInstant()));
    Settle();
    EXPECT_EQ(services.showNews.size(), 2u) << "nothing before its instant";
    std::optional<Instant> started;
    const Subscription watching = core->OnStatusChanged([&] {
        if (!started && core->ShowRunning())
            started = NowInstant();
    });
    while (!started && NowInstant() < at + 2s)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    Settle();
    ASSERT_TRUE(started) << "the show never started";
    EXPECT_EQ(services.showNews[2], "start " + kPresident);
    EXPECT_GE(*started, at);
    EXPECT_LT(*started - at, 100ms);
}

// A stop drops the commands waiting for their instants as it drops what waits in the queue:
// none starts later, and the 64 places are free again.
TEST_F(HallCommands, AStopDropsTheCommandsWaitingForTheirInstants)
{
    HallLink hall(*core, HallLink::Settings{{}, "b1", {}});
    f->chkRepeat->SetChecked(false);
    const Instant at = NowInstant() + 300ms;
    hall.Receive("booth/b1/command",
                 Message(R"("command": "play", "show": "president", "id": "p", "at": ")" + IsoInstantText(at) + "\"", NowInstant()));
    hall.Receive("booth/b1/command", Message(R"("command": "stop", "id": "s")", NowInstant()));
    while (NowInstant() < at + 1s)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    Settle();
    EXPECT_EQ(services.showNews, std::vector<std::string>{}) << "the president started after the stop";
}

// A group's commands are the booth's own; the settings topics, weakest first, and the collector's
// acknowledgements go to those who take them, never to the command core.
TEST_F(HallCommands, GroupCommandsSettingsAndAcknowledgementsEachTheirWay)
{
    std::vector<std::string> settingsHeard, acksHeard;
    HallLink::Settings settings{{}, "b1", {"east", "東廳"}};
    settings.settingsReceived = [&](const std::string& topic, const std::string&) { settingsHeard.push_back(topic); };
    settings.playsAcknowledged = [&](const std::string& payload) { acksHeard.push_back(payload); };
    HallLink hall(*core, std::move(settings));
    EXPECT_EQ(hall.SettingsTopics(), (std::vector<std::string>{"booth/all/settings", "booth/group/east/settings",
                                                                "booth/group/東廳/settings", "booth/b1/settings"}));
    f->chkRepeat->SetChecked(false);
    hall.Receive("booth/group/東廳/command", Message(R"("command": "play", "show": "falling", "id": "g1")", NowInstant()));
    hall.Receive("booth/group/east/settings", R"({"settings": {"show": "clock"}})");
    hall.Receive("booth/b1/settings", "");
    hall.Receive("booth/b1/play-ack", R"({"keys": ["2026-12-18/0"]})");
    Settle();
    EXPECT_EQ(services.showNews, (std::vector<std::string>{"start " + kFalling, "end " + kFalling}))
        << "the group's command carried out, nothing else taken for a command";
    EXPECT_EQ(settingsHeard, (std::vector<std::string>{"booth/group/east/settings", "booth/b1/settings"}));
    EXPECT_EQ(acksHeard, std::vector<std::string>{R"({"keys": ["2026-12-18/0"]})"});
}

// The collector's state is anyone's message on the broker: only {"online": true} after its
// absence sends the records again, and no other payload is taken for it or stops the booth.
TEST_F(HallCommands, OnlyTheCollectorsReturnSendsTheRecordsAgainWhateverItsTopicHolds)
{
    int returns = 0;
    HallLink::Settings settings{{}, "b1", {}};
    settings.collectorHere = [&] { ++returns; };
    HallLink hall(*core, std::move(settings));
    for (const char* payload : {R"({"online":false})", R"({"online":{}})", R"({"online":"true"})", R"({"online":[true]})",
                                "[]", "true", "", "{", R"({"online":true)", "[[[[[[[[[[]]]]]]]]]]"})
        hall.Receive("booth/collector/state", payload);
    EXPECT_EQ(returns, 0);
    hall.Receive("booth/collector/state", R"({"online":true})");
    hall.Receive("booth/collector/state", R"({"online":true})");
    EXPECT_EQ(returns, 1) << "once per return";
    hall.Receive("booth/collector/state", R"({"online":{}})");
    hall.Receive("booth/collector/state", R"({"online":true})");
    EXPECT_EQ(returns, 2) << "a state that is not true is its absence";
}

}  // namespace
