#include "platform/session/DisplayLoss.h"

#include "platform/base/Log.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace {

// Qt's wayland platform warns, then calls _exit(1): the loss is told at the warning, on the
// thread that logs it, once; the booth's own messages and other warnings tell nothing; once the
// watch has ended, nothing either. In a process of its own: a loss told closes the log.
TEST(DisplayLossDeathTest, TheWaylandWarningIsToldAtOnceOnItsThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto tell = [](const std::string& why, bool onOwnThread) {
        std::fprintf(stderr, "told: %s (%s)\n", why.c_str(), onOwnThread ? "own thread" : "other thread");
    };
    const auto lossesOneAfterTheOther = [&tell] {
        InstallLogFormat();
        {
            const DisplayLoss loss(tell);
            qWarning("QWindow::setIcon: a warning of no consequence");
            LogError(LogTopic::Program, "The Wayland connection broke, says the booth itself");
            std::fprintf(stderr, "nothing told yet\n");
            std::thread([] { qWarning("The Wayland connection broke. Did the Wayland compositor die?"); }).join();
            qWarning("The Wayland connection broke. Did the Wayland compositor die?");
        }
        {
            const DisplayLoss loss(tell);
            qWarning("The Wayland connection experienced a fatal error: Protocol error");
        }
        qWarning("The Wayland connection broke. Did the Wayland compositor die?");
        std::fprintf(stderr, "watches ended\n");
        _exit(0);
    };
    EXPECT_EXIT(lossesOneAfterTheOther(), testing::ExitedWithCode(0),
                "booth\\.program: The Wayland connection broke, says the booth itself\n"
                "nothing told yet\n"
                ".*warning default: The Wayland connection broke\\. Did the Wayland compositor die\\?\n"
                "told: The Wayland connection broke\\. Did the Wayland compositor die\\? \\(other thread\\)\n"
                "told: The Wayland connection experienced a fatal error: Protocol error \\(own thread\\)\n"
                "watches ended\n$");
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

// Qt may find the broken connection on two threads at once, each warning before it ends the
// process: the line that says why the booth ends stays the log's last. The other thread warns
// while that line is written and is given time to write after it, as it would without a hold.
TEST(DisplayLossDeathTest, TheEndLineStaysLastWhenAnotherThreadWarnsToo)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto twoThreadsLoseTheDisplay = [] {
        InstallLogFormat();
        static std::thread other;
        static DisplayLoss* loss = new DisplayLoss([](const std::string&, bool) {
            LogErrorNow(LogTopic::Program, "booth ends with exit code 1");
            std::promise<void> warned;
            const std::future<void> done = warned.get_future();
            other = std::thread([warned = std::move(warned)]() mutable {
                qWarning("The Wayland connection broke. Did the Wayland compositor die?");
                warned.set_value();
            });
            done.wait_for(std::chrono::milliseconds(300));
        });
        (void)loss;
        qWarning("The Wayland connection broke. Did the Wayland compositor die?");
        other.join();
        _exit(DisplayLoss::kExitCode);
    };
    EXPECT_EXIT(twoThreadsLoseTheDisplay(), testing::ExitedWithCode(1), "booth\\.program: booth ends with exit code 1\n$");
}

}  // namespace
