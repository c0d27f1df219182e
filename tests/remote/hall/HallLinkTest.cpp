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

}  // namespace
