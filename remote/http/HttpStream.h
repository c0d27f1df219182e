#pragma once
#include <memory>
#include <string_view>

struct HttpStreamState;

// A response of the embedded server (HttpServer) sent as it comes (one JSON object a line, say),
// from any thread, on no thread of its own. It ends when its client goes (noticed at the next
// text sent: send something now and then), when the client leaves more text untaken than the
// server's stream backlog, or when the server stops.
class HttpStream {
public:
    explicit HttpStream(std::shared_ptr<HttpStreamState> state);

    // Queues `text` to send; false when the stream has ended (then drop it).
    bool Send(std::string_view text);

private:
    std::shared_ptr<HttpStreamState> state_;
};
