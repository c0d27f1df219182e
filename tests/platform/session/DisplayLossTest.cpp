#include "platform/session/DisplayLoss.h"

#include "platform/base/Log.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// Qt's wayland platform warns, then calls _exit(1): the loss is told at the warning, on the
// thread that logs it, once; the booth's own messages and other warnings tell nothing; once the
// watch has ended, nothing either.
TEST(DisplayLoss, TheWaylandWarningIsToldAtOnceOnItsThread)
{
    InstallLogFormat();
    struct Told {
        std::string why;
        bool onOwnThread;
    };
    std::vector<Told> told;
    {
        const DisplayLoss loss([&told](const std::string& why, bool onOwnThread) { told.push_back({why, onOwnThread}); });
        qWarning("QWindow::setIcon: a warning of no consequence");
        LogError(LogTopic::Program, "The Wayland connection broke, says the booth itself");
        EXPECT_TRUE(told.empty());
        std::thread([] { qWarning("The Wayland connection broke. Did the Wayland compositor die?"); }).join();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].why, "The Wayland connection broke. Did the Wayland compositor die?");
        EXPECT_FALSE(told[0].onOwnThread);
        qWarning("The Wayland connection broke. Did the Wayland compositor die?");
        EXPECT_EQ(told.size(), 1u) << "told twice";
    }
    {
        const DisplayLoss loss([&told](const std::string& why, bool onOwnThread) { told.push_back({why, onOwnThread}); });
        qWarning("The Wayland connection experienced a fatal error: Protocol error");
        ASSERT_EQ(told.size(), 2u);
        EXPECT_TRUE(told[1].onOwnThread);
    }
    qWarning("The Wayland connection broke. Did the Wayland compositor die?");
    EXPECT_EQ(told.size(), 2u) << "told after the watch ended";
    qInstallMessageHandler(nullptr);
}

// Qt's xcb platform warns, then calls exit(1): the loss is told at exit() with the warning, and
// the process ends with the code the program states (1), whatever exit() was given. Without a
// watch, exit() is the program's own.
TEST(DisplayLossDeathTest, AnExitAfterTheX11WarningIsToldAndEndsWithOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto lostThenExit = [](int code) {
        InstallLogFormat();
        static DisplayLoss* loss = new DisplayLoss([](const std::string& why, bool onOwnThread) {
            std::fprintf(stderr, "told: %s (%s)\n", why.c_str(), onOwnThread ? "own thread" : "other thread");
        });
        (void)loss;
        qWarning("The X11 connection broke (error 1). Did the X11 server die?");
        std::exit(code);
    };
    EXPECT_EXIT(lostThenExit(0), testing::ExitedWithCode(1),
                "told: The X11 connection broke \\(error 1\\)\\. Did the X11 server die\\? \\(own thread\\)");
    const auto exitWithoutWatch = [](int code) {
        { const DisplayLoss loss([](const std::string&, bool) { std::fprintf(stderr, "told\n"); }); }
        std::exit(code);
    };
    EXPECT_EXIT(exitWithoutWatch(5), testing::ExitedWithCode(5), "");
}

}  // namespace
