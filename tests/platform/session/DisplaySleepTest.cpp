/*
 * Drives DisplaySleep against a fake X server that writes the calls it gets as text into a vector
 * owned by the test. The table compares that list, in order, with what is expected of servers that
 * can, cannot or refuse to use DPMS. The vector is declared before the DisplaySleep, since going
 * away can still cause calls that write to it.
 */
#include "platform/session/DisplaySleep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An X server as the display interface sees it, recording each call.
struct FakeX : XDisplayPower {
    bool capable = true, enabled = false, refuseForce = false;
    std::vector<std::string>* calls;
    explicit FakeX(std::vector<std::string>* log) : calls(log) {}
    // The two queries are answered without being recorded, so the expected lists hold only calls
    // that change something.
    bool DpmsCapable() override { return capable; }
    bool DpmsEnabled() override { return enabled; }
    void SetDpmsEnabled(bool on) override
    {
        enabled = on;
        calls->push_back(on ? "dpms enable" : "dpms disable");
    }
    bool ForceDpms(bool on) override
    {
        // A refused call is recorded too, marked as an error, so the list shows the attempt before
        // the fallback.
        calls->push_back(std::string("dpms force ") + (on ? "on" : "off") + (refuseForce ? " (X error)" : ""));
        return !refuseForce;
    }
    void ForceScreenSaver(bool active) override { calls->push_back(active ? "saver on" : "saver reset"); }
};

TEST(DisplaySleep, SleepsThroughDpmsOrTheScreenSaverAndPutsDpmsBack)
{
    // When the server refuses, DPMS is disabled again before the screen saver is used, and waking
    // then only resets the saver.
    const struct {
        const char* name;
        bool capable, enabled, refuse;
        std::vector<std::string> calls;
        const char* way;
    } cases[] = {
        {"capable, DPMS off before", true, false, false,
         {"dpms enable", "dpms force off", "dpms force on", "dpms disable"}, "DPMS"},
        {"capable, DPMS on before", true, true, false, {"dpms force off", "dpms force on"}, "DPMS"},
        {"not capable", false, false, false, {"saver on", "saver reset"}, "the X screen saver"},
        {"the server refuses", true, false, true,
         {"dpms enable", "dpms force off (X error)", "dpms disable", "saver on", "saver reset"}, "the X screen saver"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> calls;
        auto x = std::make_unique<FakeX>(&calls);
        x->capable = c.capable;
        x->enabled = c.enabled;
        x->refuseForce = c.refuse;
        // Kept because x is moved from on the next line; it is read below while sleep still
        // exists.
        FakeX* fake = x.get();
        DisplaySleep sleep(std::move(x));
        sleep.Sleep();
        sleep.Sleep();  // once asleep, nothing more
        EXPECT_EQ(sleep.Way(), c.way) << c.name;
        sleep.Wake();
        sleep.Wake();
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(fake->enabled, c.enabled) << c.name << ": DPMS as it was";
        EXPECT_EQ(sleep.Way(), "") << c.name;
    }
}

TEST(DisplaySleep, WithoutAnXServerNothingIsAsked)
{
    DisplaySleep sleep(nullptr);
    sleep.Sleep();
    EXPECT_EQ(sleep.Way(), "");
    sleep.Wake();
}

TEST(DisplaySleep, WakesWhenItGoesAway)
{
    std::vector<std::string> calls;
    {
        DisplaySleep sleep(std::make_unique<FakeX>(&calls));
        sleep.Sleep();
    }
    // The fake starts with DPMS off, so Sleep enabled it; without a Wake here, the disable must
    // come from the destructor.
    EXPECT_EQ(calls.back(), "dpms disable");
}

}  // namespace
