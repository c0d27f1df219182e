// Two booths of one ID find each other by the instances in their statuses, say so once each, and
// never answer each other's statuses with their own for ever.
#include "remote/hall/SameIdWatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Change = SameIdWatch::Seen::Change;

std::string Status(const std::string& instance, bool online = true)
{
    return R"({"online":)" + std::string(online ? "true" : "false") + R"(,"instance":")" + instance + "\"}";
}

// What a booth of instance `a` makes of each message of its own status topic, in turn.
TEST(SameIdWatch, AnotherInstanceIsFoundOnceAndGoneWithItsWill)
{
    const Instant now = *ParseIsoInstant("2026-12-18T10:00:00Z");
    SameIdWatch watch("a");
    struct Step {
        std::string payload;
        Change change;
        bool republish;
    } steps[] = {
        {Status("a"), Change::None, false},        // its own status, as the broker echoes it
        {Status("a", false), Change::None, true},  // the will of its own earlier connection
        {Status("b"), Change::Found, true},        // another booth with its ID
        {Status("b"), Change::None, false},        // heard again: said once, and not answered
        {Status("c"), Change::Found, true},        // a third
        {"", Change::None, false},                 // the retained status cleared
        {"{not json", Change::None, false},
        {R"({"online":true,"instance":)" + std::string(30000, '[') + std::string(30000, ']') + "}", Change::None, false},
        {Status("b", false), Change::Gone, true},  // b's will: b is gone, and "offline" is on the topic
        {Status("b", false), Change::None, true},  // a will of nobody known: still not this booth's status
        {R"({"online":false})", Change::None, true},
    };
    for (const Step& step : steps) {
        const SameIdWatch::Seen seen = watch.StatusRead(step.payload, now);
        EXPECT_EQ(seen.change, step.change) << step.payload.substr(0, 60);
        EXPECT_EQ(seen.republish, step.republish) << step.payload.substr(0, 60);
    }
    EXPECT_EQ(watch.Others(), std::vector<std::string>{"c"});
}

// Two booths a and b answering only what the watch asks: each publishes once on finding the
// other, and then they are quiet, however long their statuses keep coming.
TEST(SameIdWatch, TwoBoothsDoNotRepublishAtEachOther)
{
    const Instant now = *ParseIsoInstant("2026-12-18T10:00:00Z");
    SameIdWatch a("a"), b("b");
    // Each message on the topic reaches both; a republish is another message.
    std::vector<std::string> topic{Status("a"), Status("b")};
    int published = 0;
    for (std::size_t next = 0; next < topic.size() && published < 100; ++next) {
        for (SameIdWatch* watch : {&a, &b}) {
            if (watch->StatusRead(topic[next], now).republish) {
                topic.push_back(Status(watch->Instance()));
                ++published;
            }
        }
    }
    EXPECT_EQ(published, 2);
    EXPECT_EQ(a.Others(), std::vector<std::string>{"b"});
    EXPECT_EQ(b.Others(), std::vector<std::string>{"a"});
}

// An instance that went without a will (its link cut) is gone once not heard of for longer than
// two of its statuses' periods.
TEST(SameIdWatch, AnInstanceNotHeardOfIsGoneAfterAWhile)
{
    const Instant now = *ParseIsoInstant("2026-12-18T10:00:00Z");
    SameIdWatch watch("a");
    watch.StatusRead(Status("b"), now);
    EXPECT_TRUE(watch.Check(now + 60s).empty());
    watch.StatusRead(Status("b"), now + 60s);
    EXPECT_TRUE(watch.Check(now + 60s + SameIdWatch::kGoneAfter).empty());
    const std::vector<SameIdWatch::Seen> gone = watch.Check(now + 61s + SameIdWatch::kGoneAfter);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].change, Change::Gone);
    EXPECT_EQ(gone[0].other, "b");
    EXPECT_TRUE(watch.Others().empty());
}

// Statuses forged on the booth's topic: instances not named as booths name theirs count for
// nothing, no more than kMostOthers are kept, and those kept go all at once when unheard.
TEST(SameIdWatch, ForgedInstancesCannotGrowWhatIsKept)
{
    const Instant now = *ParseIsoInstant("2026-12-18T10:00:00Z");
    SameIdWatch watch("a");
    for (const std::string& forged : {std::string(1000, 'b'), std::string("B1"), std::string("\x1b[2J"), std::string()})
        EXPECT_EQ(watch.StatusRead(Status(forged), now).change, Change::None) << forged;
    EXPECT_TRUE(watch.Others().empty());
    for (int i = 0; i < 200; ++i) {
        char instance[16];
        std::snprintf(instance, sizeof instance, "%08x", i);
        watch.StatusRead(Status(instance), now);
    }
    EXPECT_EQ(watch.Others().size(), SameIdWatch::kMostOthers);
    EXPECT_EQ(watch.Check(now + 1s + SameIdWatch::kGoneAfter).size(), SameIdWatch::kMostOthers);
    EXPECT_TRUE(watch.Others().empty());
}

}  // namespace
