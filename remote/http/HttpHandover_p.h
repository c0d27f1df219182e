#pragma once
// What the embedded server's thread shares with the threads that answer its requests and feed
// its streams (HttpReply, HttpStream): the answers and text handed over, and the wake-up.
#include "remote/http/HttpMessage.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

struct MHD_Connection;
struct HttpReplyState;
struct HttpStreamState;

// What other threads hand to the server's thread: answers ready and streams with text to send,
// and a wake-up. Shared with every reply and stream, so that one that outlives the server posts
// into a closed box instead of freed memory.
struct HttpMailbox {
    std::mutex mutex;
    std::vector<std::shared_ptr<HttpReplyState>> replies;
    std::vector<std::shared_ptr<HttpStreamState>> streams;
    bool closed = false;
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    HttpMailbox() = default;
    HttpMailbox(const HttpMailbox&) = delete;
    HttpMailbox& operator=(const HttpMailbox&) = delete;
    ~HttpMailbox() { ::close(wake); }

    void Wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(wake, &one, sizeof one);
    }
    template <typename State>
    void Post(std::vector<std::shared_ptr<State>> HttpMailbox::*list, std::shared_ptr<State> state)
    {
        const std::lock_guard lock(mutex);
        if (closed)
            return;
        (this->*list).push_back(std::move(state));
        Wake();
    }
};

// A request's answer, between the server's thread and whoever answers it.
struct HttpReplyState {
    enum class Phase { Waiting, Taken, Answered };
    std::mutex mutex;
    Phase phase = Phase::Waiting;
    HttpResponse response;
    std::shared_ptr<HttpMailbox> mailbox;
    // The server's thread alone.
    MHD_Connection* connection = nullptr;
    bool suspended = false;
    std::chrono::steady_clock::time_point lateAt;

    // Answers unless answered already; true when this was the answer.
    bool Answer(HttpResponse answer)
    {
        const std::lock_guard lock(mutex);
        if (phase == Phase::Answered)
            return false;
        phase = Phase::Answered;
        response = std::move(answer);
        return true;
    }
};

// A stream's text not yet handed to the library, between its senders and the server's thread.
struct HttpStreamState {
    std::mutex mutex;
    std::string queued;
    std::size_t backlog = 0;
    bool ended = false;      // by the server: the text queued still goes
    bool cut = false;        // the client fell too far behind: nothing more goes
    bool suspended = false;  // the connection waits for text
    bool wakePosted = false;
    std::shared_ptr<HttpMailbox> mailbox;
    MHD_Connection* connection = nullptr;  // the server's thread alone
};
