#include "main_form/MainForm.h"
#include "platform/runtime/Application.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <cstdlib>

namespace {

// Each case runs the program's start, loop and end in a child process of its own, as the
// booth does: create the window, run the loop, return 0.
class Closing : public testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    static void RunBooth(const std::function<void()>& onStart)
    {
        Application->CreateForm(Form1);
        // A show that never ends fails the case instead of hanging it.
        QTimer::singleShot(30000, [] { std::_Exit(3); });
        QTimer::singleShot(100, onStart);
        Application->Run();
    }
};

TEST_F(Closing, ACloseRequestDuringARepeatingBannerShowEndsItAndTheProgramReturnsZero)
{
    EXPECT_EXIT(
        {
            int cyclesStarted = 0;
            RunBooth([&] {
                ASSERT_TRUE(Form1->chkRepeat->Checked());
                Form1->Canvas()->OnChange = [&, previous = Form1->Canvas()->OnChange](const TRect* frame) {
                    if (frame && frame->Left == 0 && frame->Top == 0)
                        ++cyclesStarted;
                    previous(frame);
                };
                // Delivered at the show's first message-loop turn.
                QTimer::singleShot(0, [] { Form1->Close(); });
                Form1->Button3->Click();
            });
            std::exit(cyclesStarted == 37 ? 0 : 4);  // cell 1 once: the show ended in its first cycle
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(Closing, ACloseRequestDuringAPauseEndsTheClockShowAtThatPause)
{
    EXPECT_EXIT(
        {
            bool returned = false;
            RunBooth([&] {
                QTimer::singleShot(200, [] { Form1->Close(); });  // during the 1.5 s pause
                Form1->Button1->Click();
                returned = true;
            });
            // Had the show gone on past the pause, its black grid would be on the window.
            const int c = Form1->ClientHeight() / 2;
            const bool gridDrawn = Form1->Canvas()->Pixel(c - 150, c) == clBlack || Form1->Canvas()->Pixel(c, c - 150) == clBlack;
            std::exit(returned && !gridDrawn && Application->Terminated() ? 0 : 4);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
