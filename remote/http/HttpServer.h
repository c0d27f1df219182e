#pragma once
#include "remote/http/HttpGate.h"
#include "remote/http/HttpMessage.h"
#include "remote/http/HttpReply.h"
#include "remote/http/HttpStream.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An HTTP (or HTTPS) server made to be embedded: one thread of its own runs every connection
// from events, so no client, however slow or idle, holds anything another client needs. Each
// connection is held to limits (at most 8 at once from one address, 256 in all; a request's
// head and body must arrive within a deadline; an idle connection is cut; memory per connection
// is bounded), every request passes the gate (HttpGate) before its body is read, and a body is
// refused before it is read when it declares more than the largest body, comes in a transfer
// coding (chunked: 411, Content-Length needed) or in a content coding (415).
// Handlers run on the server's thread and must return at once: work that takes time is handed
// elsewhere and answered through the reply.
class HttpServer {
public:
    struct Limits {
        unsigned connectionsPerAddress = 8;  // the next from that address is closed as it is accepted
        unsigned connections = 256;          // the next waits in the listen queue
        int listenBacklog = 256;
        unsigned idleSeconds = 5;  // a connection that neither sends nor takes anything that long is cut
        // A request's head and body must have arrived this long after its connection opened, or
        // after the response before it on the connection was sent.
        std::chrono::milliseconds requestDeadline{10000};
        std::size_t memoryPerConnection = 32 * 1024;  // the library's buffers for a request's head
        std::size_t largestBody = 8 * 1024;
        std::size_t streamBacklog = 64 * 1024;  // text a stream's client has not taken yet
        // An answer not taken up (HttpReply::Take) or sent within this is the late answer.
        std::chrono::milliseconds replyWait{2000};
    };
    struct Settings {
        std::string host;  // an IP address
        int port = 0;      // 0: one the system picks
        std::string certFile, keyFile;  // both: HTTPS only
        HttpGate::Settings gate;
        std::vector<std::pair<std::string, std::string>> headers;  // on every response
        HttpResponse lateReply = HttpResponse::Text(503, "busy; try again\n");
        Limits limits;
    };

    using Handler = std::function<void(const HttpRequest&, HttpReply)>;
    using StreamHandler = std::function<void(const HttpRequest&, HttpStream)>;

    explicit HttpServer(Settings settings);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Routes, added before Start: a method and an exact path. Another method on a routed path
    // gets 405, a path not routed 404.
    void Handle(std::string method, std::string path, Handler handler);
    // A GET whose response is a stream of `contentType`.
    void Stream(std::string path, std::string contentType, StreamHandler opened);

    // Reads the token, certificate and key, binds the address and serves; false, with `error`
    // in one line, when any of that fails.
    bool Start(std::string& error);
    // The port bound (the one the system picked for port 0).
    int Port() const;
    // Stops serving: every request waiting for its answer is answered or closed, every stream
    // ends, and no handler is called any more. Never waits on the network or on a handler's
    // work. Called by the destructor.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
