// Calls handed from a worker thread to the GUI thread and waited for.
#include "platform/runtime/GuiThreadCall.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// What the worker saw, shared with a worker that may outlive the test when a call never ends.
struct Outcome {
    std::atomic<bool> done = false;
    bool returned = false;
    bool ranOnGuiThread = false;
    std::string thrown;  // the message of what CallOnGuiThread threw; empty: nothing
};

// Calls `call` through CallOnGuiThread from a worker while this (the GUI) thread handles its
// events, until the worker is done or a generous deadline passes. An exception that came out
// of the event loop here, instead of back in the worker, is recorded as `escaped`.
std::shared_ptr<Outcome> CallFromWorker(std::function<void()> call, std::string& escaped)
{
    auto outcome = std::make_shared<Outcome>();
    QThread* gui = QThread::currentThread();
    std::thread([outcome, gui, call = std::move(call)] {
        try {
            outcome->returned = CallOnGuiThread(
                [&] {
                    outcome->ranOnGuiThread = QThread::currentThread() == gui;
                    call();
                },
                std::chrono::seconds(30));
        } catch (const std::exception& thrown) {
            outcome->thrown = thrown.what();
        }
        outcome->done = true;
    }).detach();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!outcome->done && std::chrono::steady_clock::now() < deadline) {
        try {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        } catch (const std::exception& thrown) {
            escaped = thrown.what();
        }
    }
    return outcome;
}

// A call that throws ends, and its exception is thrown again in the waiting worker rather than
// through Qt's event loop; the next call runs as usual.
TEST(GuiThreadCall, AnExceptionGoesBackToTheWaitingCallerAndTheNextCallRuns)
{
    std::string escaped;
    const auto failed = CallFromWorker([] { throw std::runtime_error("no such show"); }, escaped);
    EXPECT_EQ(escaped, "") << "the exception went through Qt's event loop";
    ASSERT_TRUE(failed->done) << "the worker still waits for a call that has ended";
    EXPECT_TRUE(failed->ranOnGuiThread);
    EXPECT_EQ(failed->thrown, "no such show");

    const auto ran = std::make_shared<int>(0);
    const auto next = CallFromWorker([ran] { ++*ran; }, escaped);
    ASSERT_TRUE(next->done);
    EXPECT_TRUE(next->returned);
    EXPECT_TRUE(next->ranOnGuiThread);
    EXPECT_EQ(next->thrown, "");
    EXPECT_EQ(*ran, 1);
}

}  // namespace
