// Listeners that subscribe with a handle: the handle's end takes the listener off, whichever of
// the two goes first, and a listener may come or go while news is told.
#include "platform/base/Subscription.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(Subscription, AHandleTakesItsListenerOffWhicheverGoesFirst)
{
    std::vector<std::string> heard;
    std::optional<Listeners<std::function<void()>>> list(std::in_place);
    Subscription a = list->Add([&] { heard.push_back("a"); });
    {
        const Subscription b = list->Add([&] { heard.push_back("b"); });
        list->ForEach([](const auto& listener) { listener(); });
    }
    list->ForEach([](const auto& listener) { listener(); });
    EXPECT_EQ(heard, (std::vector<std::string>{"a", "b", "a"}));

    // A handle moved keeps its listener; the one moved from takes nothing off.
    Subscription moved = std::move(a);
    a.Cancel();
    list->ForEach([](const auto& listener) { listener(); });
    EXPECT_EQ(heard.size(), 4u);

    // The list gone first: the handle's end does nothing.
    list.reset();
    moved.Cancel();
}

TEST(Subscription, ListenersComingAndGoingWhileNewsIsTold)
{
    Listeners<std::function<void()>> list;
    std::vector<std::string> heard;
    Subscription first, second, added;
    first = list.Add([&] {
        heard.push_back("first");
        // Takes the second off before its turn, and itself off while it runs; adds a third,
        // which hears the next news, not this one.
        second.Cancel();
        first.Cancel();
        added = list.Add([&] { heard.push_back("added"); });
    });
    second = list.Add([&] { heard.push_back("second"); });
    list.ForEach([](const auto& listener) { listener(); });
    EXPECT_EQ(heard, (std::vector<std::string>{"first"}));
    list.ForEach([](const auto& listener) { listener(); });
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "added"}));
}

}  // namespace
