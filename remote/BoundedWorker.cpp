/*
 * Runs posted jobs one after another on a single thread, fed by a bounded queue. mutex_ guards the
 * queue and the stop flag, and wake_ tells the thread that either has changed.
 */
#include "remote/BoundedWorker.h"

// thread_ is declared last in the class, so all that Run uses exists before the thread starts.
BoundedWorker::BoundedWorker(std::size_t waiting) : limit_(waiting), thread_([this] { Run(); }) {}

BoundedWorker::~BoundedWorker()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

bool BoundedWorker::TryPost(std::function<void()> job)
{
    {
        const std::lock_guard lock(mutex_);
        if (stopping_ || jobs_.size() >= limit_)
            return false;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

bool BoundedWorker::HasRoom()
{
    const std::lock_guard lock(mutex_);
    return !stopping_ && jobs_.size() < limit_;
}

void BoundedWorker::Run()
{
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_)
            return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked while the job runs, so that others can post meanwhile.
        lock.unlock();
        job();
        lock.lock();
    }
}
