#include "platform/session/ProgramSignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <vector>

namespace {

// The handler leaves errno as the interrupted code had it, even when its write fails (the
// pipe full of signals nobody has handled yet), and the handlers in place before are put back
// at the end.
TEST(ProgramSignals, KeepErrnoAndPutTheEarlierHandlersBack)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
    {
        int stops = 0;
        const ProgramSignals taken([&stops](int) { ++stops; });
        // Far more than a pipe holds: the last writes fail with EAGAIN.
        for (int i = 0; i < 70000; ++i) {
            errno = 0;
            raise(SIGTERM);
            ASSERT_EQ(errno, 0) << "after signal " << i;
        }
        EXPECT_EQ(stops, 0) << "the stop is called from the message loop, never from the handler";
    }
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGHUP, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN) << "SIGHUP is no longer ignored";
    sigaction(SIGHUP, &before, nullptr);
}

// SIGUSR1 reaches the reload from the message loop, and is left alone when there is none.
TEST(ProgramSignals, UserSignalOneReloads)
{
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGUSR1, nullptr, &before), 0);
    {
        const ProgramSignals stopOnly([](int) {});
        struct sigaction now {};
        sigaction(SIGUSR1, nullptr, &now);
        EXPECT_EQ(now.sa_handler, before.sa_handler) << "SIGUSR1 taken without a reload";
    }
    int reloads = 0, stops = 0;
    {
        const ProgramSignals taken([&stops](int) { ++stops; }, [&reloads] { ++reloads; });
        raise(SIGUSR1);
        EXPECT_EQ(reloads, 0) << "reloaded inside the handler";
        QElapsedTimer waited;
        waited.start();
        while (reloads == 0 && waited.elapsed() < 2000)
            QCoreApplication::processEvents();
    }
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(stops, 0);
}

// Signals taken before the program has its message loop wait for it: each is then handled as
// it would be later, and at the end the handlers from before the early catch are back.
TEST(ProgramSignals, SignalsCaughtEarlyWaitForTheLoop)
{
    struct sigaction before[3] = {};
    const int taken[] = {SIGTERM, SIGUSR1, SIGHUP};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(sigaction(taken[i], nullptr, &before[i]), 0);
    // A parent may start the program with signals blocked; they are taken all the same.
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &hup, nullptr), 0);
    ProgramSignals::CatchEarly();
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, nullptr, &blocked);
    EXPECT_FALSE(sigismember(&blocked, SIGHUP)) << "SIGHUP left blocked";
    raise(SIGUSR1);
    raise(SIGUSR1);
    raise(SIGTERM);
    std::vector<int> stops;
    int reloads = 0;
    {
        const ProgramSignals caught([&stops](int signal) { stops.push_back(signal); }, [&reloads] { ++reloads; });
        QElapsedTimer waited;
        waited.start();
        while ((reloads < 2 || stops.empty()) && waited.elapsed() < 2000)
            QCoreApplication::processEvents();
    }
    EXPECT_EQ(reloads, 2);
    EXPECT_EQ(stops, std::vector<int>{SIGTERM});
    for (int i = 0; i < 3; ++i) {
        struct sigaction after {};
        ASSERT_EQ(sigaction(taken[i], nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before[i].sa_handler) << "signal " << taken[i] << " not put back";
    }
}

}  // namespace
