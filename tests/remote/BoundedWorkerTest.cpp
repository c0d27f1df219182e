// Slow work off the GUI thread on one worker with a bounded queue: a flood is refused, not
// queued without end, and the work is done in order.
#include "remote/BoundedWorker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

TEST(BoundedWorker, DoesJobsInOrderAndRefusesMoreThanMayWait)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false, started = false;
    std::vector<int> done;
    {
        BoundedWorker worker(2);
        // The first job holds the worker until released: the next two wait, a fourth is refused.
        ASSERT_TRUE(worker.TryPost([&] {
            std::unique_lock lock(mutex);
            started = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            done.push_back(1);
        }));
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return started; });
        }
        const auto job = [&](int number) {
            return [&, number] {
                const std::lock_guard lock(mutex);
                done.push_back(number);
                changed.notify_all();
            };
        };
        EXPECT_TRUE(worker.HasRoom());
        EXPECT_TRUE(worker.TryPost(job(2)));
        EXPECT_TRUE(worker.HasRoom());
        EXPECT_TRUE(worker.TryPost(job(3)));
        EXPECT_FALSE(worker.HasRoom());
        EXPECT_FALSE(worker.TryPost(job(4)));
        {
            const std::lock_guard lock(mutex);
            release = true;
        }
        changed.notify_all();
        // Done in order, once the worker gets to them (its end would drop what still waits).
        std::unique_lock lock(mutex);
        changed.wait_for(lock, std::chrono::seconds(60), [&] { return done.size() == 3; });
    }
    EXPECT_EQ(done, (std::vector<int>{1, 2, 3}));
}

}  // namespace
