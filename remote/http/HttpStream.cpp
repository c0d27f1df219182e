/*
 * Queues text under the state's mutex, whichever thread sends it, and posts a suspended stream to
 * its mailbox.
 */
#include "remote/http/HttpStream.h"

#include "remote/http/HttpHandover_p.h"

HttpStream::HttpStream(std::shared_ptr<HttpStreamState> state) : state_(std::move(state)) {}

bool HttpStream::Send(std::string_view text)
{
    HttpStreamState& state = *state_;
    const std::lock_guard lock(state.mutex);
    if (state.ended || state.cut)
        return false;
    const bool behind = state.queued.size() + text.size() > state.backlog;
    if (behind) {
        state.cut = true;
        state.queued.clear();
    } else {
        state.queued.append(text);
    }
    // A cut posts too; wakePosted keeps later sends from posting the stream again while it is set.
    if (state.suspended && !state.wakePosted) {
        state.wakePosted = true;
        state.mailbox->Post(&HttpMailbox::streams, state_);
    }
    return !behind;
}
