#include "platform/runtime/Application.h"
#include "platform/runtime/Services.h"

#include "support/FormFixture.h"
#include "support/ScriptedServices.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(ServicesScope, TheInnermostScopeAnswersAndTheOuterOneAgainOnceItEnds)
{
    ScriptedServices outer, inner;
    {
        const ServicesScope a(outer);
        Sleep(5);
        {
            const ServicesScope b(inner);
            Sleep(7);
            ShowMessage("inner");
        }
        Sleep(9);
    }
    EXPECT_EQ(outer.pauses, (std::vector<unsigned>{5, 9}));
    EXPECT_EQ(inner.pauses, (std::vector<unsigned>{7}));
    ASSERT_EQ(inner.boxes.size(), 1u);
    EXPECT_EQ(inner.boxes[0].text, "inner");
    EXPECT_TRUE(outer.boxes.empty());
}

// A panel button's click is a show: the services hear of its start and of its end, also when
// it fails, and of a show that runs inside another at a message-loop turn.
using ShowNews = FormFixture;

TEST_F(ShowNews, EachClickStartsAndEndsAShowNestedOnesInside)
{
    TForm1* f = Open(1000, 700);
    const std::string test = "\xb4\xfa\xb8\xd5", departments = "\xb9\x71\xbe\xf7\xb9\x71\xb3\x71";  // 測試, 電機電通
    f->Button1->Click();
    EXPECT_EQ(services.showNews, (std::vector<std::string>{"start " + test, "end " + test}));

    services.showNews.clear();
    f->chkRepeat->SetChecked(false);
    Application->Post([f] { f->Button1->Click(); });  // handled at the banner's first turn
    f->Button3->Click();
    EXPECT_EQ(services.showNews,
              (std::vector<std::string>{"start " + departments, "start " + test, "end " + test, "end " + departments}));

    services.showNews.clear();
    f->Button1->OnClick = [](TObject*) { throw Exception("broken"); };
    f->Button1->Click();
    EXPECT_EQ(services.showNews, (std::vector<std::string>{"start " + test, "end " + test}));
    ASSERT_FALSE(services.boxes.empty());
    EXPECT_TRUE(services.boxes.back().error);
}

}  // namespace

namespace {

// A call posted to the message loop runs through the handler dispatch: what it throws is shown
// in the error box, and the loop goes on to the next call.
TEST(PostedCalls, AnExceptionIsBoxedAndTheLoopGoesOn)
{
    ScriptedServices services;
    const ServicesScope scope(services);
    bool after = false;
    Application->Post([] { throw std::runtime_error("a playlist step failed"); });
    Application->Post([&after] { after = true; });
    for (int turn = 0; turn < 100 && !after; ++turn)
        Application->ProcessMessages();
    ASSERT_EQ(services.boxes.size(), 1u);
    EXPECT_TRUE(services.boxes[0].error);
    EXPECT_EQ(services.boxes[0].text, "a playlist step failed");
    EXPECT_TRUE(after);
}

}  // namespace
