// Wrong tokens counted by address on a clock of the test's own: ten within a minute (its edge
// included) shut the address out for a minute, and nothing stays in the record after its window.
#include "remote/http/AddressShutOut.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Clock = AddressShutOut::Clock;
using namespace std::chrono_literals;

class ShutOut : public testing::Test {
protected:
    AddressShutOut record{10, 1min, 1min};
    const Clock::time_point t0 = Clock::time_point() + 1h;
};

TEST_F(ShutOut, TheTenthFailureWithinAMinuteShutsTheAddressOutForAMinute)
{
    struct Case {
        const char* name;
        Clock::duration tenthAfter;  // the first nine come at once
        bool shut;                   // by the tenth
    };
    const Case cases[] = {
        {"ten at once", 0s, true},
        {"the tenth a minute after the first", 1min, true},
        {"the tenth just over a minute after the first", 1min + 1ns, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddressShutOut fresh(10, 1min, 1min);
        for (int failure = 1; failure <= 9; ++failure)
            EXPECT_FALSE(fresh.CountFailure("10.0.0.1", t0)) << "failure " << failure;
        const Clock::time_point at = t0 + c.tenthAfter;
        EXPECT_EQ(fresh.CountFailure("10.0.0.1", at), c.shut);
        EXPECT_EQ(fresh.IsShutOut("10.0.0.1", at), c.shut);
        EXPECT_FALSE(fresh.IsShutOut("10.0.0.2", at)) << "another address";
        if (c.shut) {
            EXPECT_TRUE(fresh.IsShutOut("10.0.0.1", at + 1min - 1ms));
            EXPECT_FALSE(fresh.IsShutOut("10.0.0.1", at + 1min));
        }
    }
}

TEST_F(ShutOut, AfterAShutOutTheAddressStartsAgainFromNoFailures)
{
    for (int failure = 1; failure <= 10; ++failure)
        record.CountFailure("10.0.0.1", t0);
    const Clock::time_point after = t0 + 1min;
    EXPECT_FALSE(record.IsShutOut("10.0.0.1", after));
    for (int failure = 1; failure <= 9; ++failure)
        EXPECT_FALSE(record.CountFailure("10.0.0.1", after)) << "failure " << failure;
    EXPECT_TRUE(record.CountFailure("10.0.0.1", after));
}

// Many addresses that fail once, and some shut out: once their windows have passed, the record
// holds none of them, whichever call comes next and from whichever address.
TEST_F(ShutOut, WhatHasLeftItsWindowIsDroppedFromTheRecord)
{
    for (int i = 0; i < 5000; ++i)
        record.CountFailure("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), t0 + i * 1ms);
    for (int failure = 1; failure <= 10; ++failure) {
        record.CountFailure("10.2.0.1", t0);
        record.CountFailure("10.2.0.2", t0);
    }
    EXPECT_EQ(record.AddressesHeld(), 5002u);

    // A minute and a second after the first failures, those of the first second and both
    // shut-outs have left their windows.
    EXPECT_FALSE(record.IsShutOut("192.0.2.1", t0 + 1min + 1000ms));
    EXPECT_EQ(record.AddressesHeld(), 4000u);
    EXPECT_FALSE(record.IsShutOut("192.0.2.1", t0 + 1min + 5000ms));
    EXPECT_EQ(record.AddressesHeld(), 0u);
    record.CountFailure("192.0.2.1", t0 + 2min);
    EXPECT_EQ(record.AddressesHeld(), 1u);
}

}  // namespace
