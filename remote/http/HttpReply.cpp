/*
 * Carries an answer from any thread to the server's: the first call of Answer sets the response,
 * and only the caller that made it posts the state to the mailbox.
 */
#include "remote/http/HttpReply.h"

#include "remote/http/HttpHandover_p.h"

struct HttpReply::Guard {
    explicit Guard(std::shared_ptr<HttpReplyState> answered) : state(std::move(answered)) {}
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    ~Guard()
    {
        // Runs when the last copy of the reply goes; after a Send, Answer returns false and
        // nothing is posted.
        if (state->Answer(HttpResponse::Text(500, "no answer was made\n")))
            state->mailbox->Post(&HttpMailbox::replies, state);
    }

    std::shared_ptr<HttpReplyState> state;
};

HttpReply::HttpReply(std::shared_ptr<HttpReplyState> state) : guard_(std::make_shared<Guard>(std::move(state))) {}

bool HttpReply::Take()
{
    HttpReplyState& state = *guard_->state;
    const std::lock_guard lock(state.mutex);
    // A second Take gets false too, so of several copies only one may begin the work.
    if (state.phase != HttpReplyState::Phase::Waiting)
        return false;
    state.phase = HttpReplyState::Phase::Taken;
    return true;
}

void HttpReply::Send(HttpResponse response)
{
    if (guard_->state->Answer(std::move(response)))
        guard_->state->mailbox->Post(&HttpMailbox::replies, guard_->state);
}
