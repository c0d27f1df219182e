#include "platform/session/StopSignals.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>

namespace {

// The handler leaves errno as the interrupted code had it, even when its write fails (the
// pipe full of signals nobody has handled yet), and the handlers in place before are put back
// at the end.
TEST(StopSignals, KeepErrnoAndPutTheEarlierHandlersBack)
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &before), 0);
    {
        int stops = 0;
        const StopSignals signals([&stops](int) { ++stops; });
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

}  // namespace
