#pragma once
#include "remote/http/HttpMessage.h"

#include <memory>

struct HttpReplyState;

// How a handler of the embedded server (HttpServer) answers its request: at once, or later from
// any thread. Copies share the one answer. A request whose reply goes away unanswered gets 500.
class HttpReply {
public:
    explicit HttpReply(std::shared_ptr<HttpReplyState> state);

    // Whether the server still waits for this answer, and from now on waits for it without its
    // time limit: work handed off calls this as it begins. False when the server has answered
    // already (the time limit's answer) or has stopped: the work must then not be done.
    bool Take();
    // Answers; only the first answer counts, and none after the server stopped.
    void Send(HttpResponse response);

private:
    struct Guard;
    std::shared_ptr<Guard> guard_;
};
