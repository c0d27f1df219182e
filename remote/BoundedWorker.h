#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One thread of its own that does slow work handed to it (a snapshot's PNG encoding), in order,
// with at most `waiting` jobs waiting: a flood of requests costs one thread and a bounded queue,
// never a thread each. Jobs that wait when it goes away are dropped, the running one finished.
class BoundedWorker {
public:
    explicit BoundedWorker(std::size_t waiting);
    ~BoundedWorker();
    BoundedWorker(const BoundedWorker&) = delete;
    BoundedWorker& operator=(const BoundedWorker&) = delete;

    // False, and `job` dropped, when `waiting` jobs wait already. Any thread.
    bool TryPost(std::function<void()> job);
    // Whether a job posted now would be taken: asked before a job's costly preparation (a copy
    // of the window), so that a refusal costs nothing. Where one thread alone posts, a yes
    // holds until it posts (the worker only makes room).
    bool HasRoom();

private:
    void Run();

    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};
