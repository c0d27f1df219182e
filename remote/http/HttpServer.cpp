/*
 * Runs an HTTP or HTTPS server on libmicrohttpd, driven by one thread. Start opens the gate,
 * listens, and starts the daemon and then the thread; Run polls, delivers what other threads
 * posted to the mailbox, keeps the deadlines and calls MHD_run, which calls the static callbacks.
 * Access screens a request's head, collects its body and has it dispatched to a handler or a
 * stream. A connection with nothing to send yet is suspended, and only this thread resumes it, so
 * the lists of connections, streams and waiting replies need no lock. Stop ends the loop and Shut
 * releases all that waits.
 */
#include "remote/http/HttpServer.h"

#include "remote/http/HttpHandover_p.h"
#include "remote/http/PrivateFile.h"

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_set>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// A connection as the server tracks it, from its opening to its closing.
struct ConnectionState {
    int socket = -1;
    Clock::time_point since;  // when it opened, or when the last response on it was sent
    bool receiving = true;    // its request has not all arrived yet
    bool cut = false;
};

struct Route {
    std::string method, path;
    HttpServer::Handler handler;
    std::string streamType;  // a stream's content type; empty for a handler
    HttpServer::StreamHandler opened;
};

// A request from its head to its answer.
struct RequestContext {
    HttpRequest request;
    const Route* route = nullptr;
    std::shared_ptr<HttpReplyState> reply;  // once handed to its handler
};

std::string PeerOf(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    char text[INET6_ADDRSTRLEN] = {};
    if (!info || !info->client_addr)
        return {};
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    return text;
}

enum MHD_Result CollectHeader(void* cls, enum MHD_ValueKind, const char* key, const char* value)
{
    // Lower case, as HttpRequest::headers promises. The cast to unsigned char is needed because
    // tolower is undefined for a negative char. MHD_YES asks for the next header.
    std::string name = key ? key : "";
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    static_cast<std::vector<std::pair<std::string, std::string>>*>(cls)->emplace_back(std::move(name), value ? value : "");
    return MHD_YES;
}

enum MHD_Result CollectArgument(void* cls, enum MHD_ValueKind, const char* key, const char* value)
{
    // Names keep their case, since HttpRequest::Query compares them exactly. An argument without
    // "=" comes with a null value and is kept with an empty one.
    static_cast<std::vector<std::pair<std::string, std::string>>*>(cls)->emplace_back(key ? key : "", value ? value : "");
    return MHD_YES;
}

bool ReadFile(const std::string& path, std::string& contents, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    contents = text.str();
    return true;
}

}  // namespace

struct HttpServer::Impl {
    Settings settings;
    HttpGate gate;
    std::vector<Route> routes;
    std::string certPem, keyPem;  // held while the daemon runs
    int listenSocket = -1;  // the library's once it runs, closed by it as it stops
    ino_t listenInode = 0;
    int port = 0;
    MHD_Daemon* daemon = nullptr;
    std::shared_ptr<HttpMailbox> mailbox = std::make_shared<HttpMailbox>();
    std::thread thread;
    std::atomic<bool> stopAsked{false};

    // The server's thread alone.
    std::unordered_set<ConnectionState*> connections;
    std::vector<std::shared_ptr<HttpReplyState>> waiting;  // suspended until answered
    // Raw pointers, kept alive by each stream's cookie: StreamGone takes the stream out before it
    // deletes the cookie.
    std::unordered_set<HttpStreamState*> streams;
    bool stopping = false;

    explicit Impl(Settings s) : settings(std::move(s)), gate(settings.gate) {}

    // The checks on a request's head, before its body is read.
    std::optional<HttpResponse> Screen(const HttpRequest& request)
    {
        // The form of the request is checked before the gate, so a malformed one is refused
        // without its token being looked at or a failure counted.
        if (request.Header("Transfer-Encoding"))
            return HttpResponse::Text(411, "a body is sent with its Content-Length, not in a transfer coding\n");
        if (request.Header("Content-Encoding"))
            return HttpResponse::Text(415, "a body is sent as it is, not in a content coding\n");
        if (const std::optional<std::string> length = request.Header("Content-Length")) {
            // The largest number of 18 digits, 999999999999999999, is below 2^64, so std::stoull
            // cannot throw. With a largestBody of 1000, "1000" passes and "1001" gets 413.
            const bool number = !length->empty() && length->size() <= 18 &&
                                length->find_first_not_of("0123456789") == std::string::npos;
            if (!number)
                return HttpResponse::Text(400, "Content-Length is a number of bytes\n");
            if (std::stoull(*length) > settings.limits.largestBody)
                return HttpResponse::Text(413, "a body is at most " + std::to_string(settings.limits.largestBody) +
                                                   " bytes\n");
        }
        if (std::optional<HttpResponse> refusal = gate.Refusal(request, Clock::now()))
            return refusal;
        return std::nullopt;
    }

    // The route for the request's path and method; a refusal when there is none.
    std::optional<HttpResponse> FindRoute(RequestContext& context)
    {
        // Collects the methods the path does take. A DELETE to a path with GET and POST routes
        // leaves "GET, POST" here and gets 405; a path without routes leaves it empty and gets
        // 404. Screen has run by then, so without the token an unknown protected path gets the
        // gate's refusal, not 404.
        std::string allowed;
        for (const Route& route : routes) {
            if (route.path != context.request.path)
                continue;
            if (route.method == context.request.method) {
                context.route = &route;
                return std::nullopt;
            }
            allowed += (allowed.empty() ? "" : ", ") + route.method;
        }
        if (allowed.empty())
            return HttpResponse::Text(404, "nothing here\n");
        HttpResponse refusal = HttpResponse::Text(405, "this takes " + allowed + "\n");
        refusal.headers.emplace_back("Allow", allowed);
        return refusal;
    }

    static ConnectionState* StateOf(MHD_Connection* connection)
    {
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        return info ? static_cast<ConnectionState*>(info->socket_context) : nullptr;
    }

    void AddHeaders(MHD_Response* response, const std::string& path, const HttpResponse& answer)
    {
        // Queue calls this after it has moved the body out of the answer: only the content type
        // and the headers may be read here.
        for (const auto& [name, value] : settings.headers)
            MHD_add_response_header(response, name.c_str(), value.c_str());
        if (gate.Protected(path))
            MHD_add_response_header(response, "Cache-Control", "no-store");
        if (!answer.contentType.empty())
            MHD_add_response_header(response, "Content-Type", answer.contentType.c_str());
        for (const auto& [name, value] : answer.headers)
            MHD_add_response_header(response, name.c_str(), value.c_str());
    }

    enum MHD_Result Queue(MHD_Connection* connection, const std::string& path, HttpResponse answer)
    {
        // A response ends the wait for the request, even one refused at its head, so KeepDeadlines
        // leaves the connection alone until Completed.
        if (ConnectionState* state = StateOf(connection))
            state->receiving = false;
        // The library sends the body after this call has returned, so the string lives on the heap
        // and the free callback deletes it. Where no response was made, that callback never runs
        // and the string is deleted below.
        auto* body = new std::string(std::move(answer.body));
        MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
            body->size(), body->data(), [](void* cls) { delete static_cast<std::string*>(cls); }, body);
        if (!response) {
            delete body;
            return MHD_NO;
        }
        AddHeaders(response, path, answer);
        const enum MHD_Result queued = MHD_queue_response(connection, unsigned(answer.status), response);
        // Gives up this function's reference alone; the library holds a queued response until it
        // is done with it. If queueing failed, this frees the response and its body.
        MHD_destroy_response(response);
        return queued;
    }

    // What a stream's response gives the library: its text, and its end.
    struct StreamCookie {
        std::shared_ptr<HttpStreamState> state;
        Impl* server;
    };
    // Called by the library when the connection can take more. The order of the checks matters: a
    // cut stream ends with an error even with text queued, while an ended one first sends all its
    // text.
    static ssize_t ReadStream(void* cls, std::uint64_t, char* buffer, std::size_t room)
    {
        HttpStreamState& state = *static_cast<StreamCookie*>(cls)->state;
        std::unique_lock lock(state.mutex);
        if (state.cut)
            return MHD_CONTENT_READER_END_WITH_ERROR;
        if (!state.queued.empty()) {
            // With 5000 bytes queued and room for 4000, this call gives 4000 and the next one the
            // other 1000.
            const std::size_t size = std::min(room, state.queued.size());
            std::memcpy(buffer, state.queued.data(), size);
            state.queued.erase(0, size);
            return ssize_t(size);
        }
        if (state.ended)
            return MHD_CONTENT_READER_END_OF_STREAM;
        // Nothing to send: the connection waits, costing no turn of the loop, until text comes.
        state.suspended = true;
        // The library is called without the lock. Text that comes in between is not missed: its
        // mail is read by this same thread, in DeliverMail, when the connection is already
        // suspended. Returning 0 without suspending would have the library ask again at once, over
        // and over.
        lock.unlock();
        MHD_suspend_connection(state.connection);
        return 0;
    }
    // Called when the library frees the response, whether it was sent, broken off or never queued.
    // A sender may still hold the state, so it is marked ended and not suspended: a later Resume
    // then leaves alone a connection that may be gone. The lock is released before the cookie is
    // deleted, as that may free the state with its mutex.
    static void StreamGone(void* cls)
    {
        auto* cookie = static_cast<StreamCookie*>(cls);
        {
            const std::lock_guard lock(cookie->state->mutex);
            cookie->state->ended = true;
            cookie->state->suspended = false;
            cookie->state->queued.clear();
        }
        cookie->server->streams.erase(cookie->state.get());
        delete cookie;
    }

    enum MHD_Result OpenStream(MHD_Connection* connection, RequestContext& context)
    {
        auto state = std::make_shared<HttpStreamState>();
        state->backlog = settings.limits.streamBacklog;
        state->mailbox = mailbox;
        state->connection = connection;
        // Once there is a response, the cookie is StreamGone's to delete; without one it is
        // deleted below.
        auto* cookie = new StreamCookie{state, this};
        MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, ReadStream, cookie, StreamGone);
        if (!response) {
            delete cookie;
            return MHD_NO;
        }
        streams.insert(state.get());
        AddHeaders(response, context.request.path, HttpResponse{200, context.route->streamType, {}, {}});
        if (ConnectionState* connectionState = StateOf(connection))
            connectionState->receiving = false;
        const enum MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
        MHD_destroy_response(response);
        // Where queueing failed, MHD_destroy_response has already run StreamGone, so the state has
        // left `streams` and `opened` is not called.
        if (queued == MHD_YES) {
            try {
                context.route->opened(context.request, HttpStream(state));
            } catch (...) {
                // Nothing thrown crosses the library's C frames; the stream stays empty.
            }
        }
        return queued;
    }

    // The whole request, to its handler; the connection waits (suspended) for a later answer.
    enum MHD_Result Dispatch(MHD_Connection* connection, RequestContext& context)
    {
        // A connection suspended now would come too late for Shut to resume it before the daemon
        // stops.
        if (stopping)
            return Queue(connection, context.request.path, HttpResponse::Text(503, "the server is stopping\n"));
        if (!context.route->streamType.empty())
            return OpenStream(connection, context);
        // The context keeps the reply: by it Access knows, when called again, that the request was
        // dispatched already.
        context.reply = std::make_shared<HttpReplyState>();
        context.reply->mailbox = mailbox;
        context.reply->connection = connection;
        try {
            context.route->handler(context.request, HttpReply(context.reply));
        } catch (...) {
            // Nothing thrown crosses the library's C frames.
            context.reply->Answer(HttpResponse::Text(500, "the handler failed\n"));
        }
        {
            // A handler that answered before it returned is served here without suspending, and so
            // is one that kept no copy of its reply, for which the Guard has answered 500. The
            // mail posted with such an answer does nothing, as Resume finds `suspended` false.
            const std::lock_guard lock(context.reply->mutex);
            if (context.reply->phase == HttpReplyState::Phase::Answered)
                return Queue(connection, context.request.path, context.reply->response);
        }
        if (ConnectionState* state = StateOf(connection))
            state->receiving = false;
        context.reply->lateAt = Clock::now() + settings.limits.replyWait;
        // An answer given by another thread since the check above is not lost: its mail stays in
        // the mailbox until this thread is back in Run, and by then the connection is suspended
        // and can be resumed.
        Wait(connection, context.reply);
        return MHD_YES;
    }

    // The connection waits, suspended, for its answer.
    void Wait(MHD_Connection* connection, const std::shared_ptr<HttpReplyState>& reply)
    {
        reply->suspended = true;
        waiting.push_back(reply);
        MHD_suspend_connection(connection);
    }

    void Resume(HttpReplyState& reply)
    {
        // Mail may come for a reply that never waited, or that KeepDeadlines has already resumed;
        // the connection must not be resumed twice.
        if (!reply.suspended)
            return;
        reply.suspended = false;
        waiting.erase(std::find_if(waiting.begin(), waiting.end(), [&](const auto& one) { return one.get() == &reply; }));
        MHD_resume_connection(reply.connection);
    }
    void Resume(HttpStreamState& stream)
    {
        std::unique_lock lock(stream.mutex);
        stream.wakePosted = false;
        if (!stream.suspended)
            return;
        stream.suspended = false;
        lock.unlock();
        MHD_resume_connection(stream.connection);
    }

    // Called several times for one request: with the head, with each piece of the body, at its
    // end, and again when a waiting connection is resumed. The context and its reply tell these
    // calls apart. MHD_YES without a response asks for the next call; MHD_NO closes the
    // connection.
    static enum MHD_Result Access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                  const char*, const char* upload, std::size_t* uploadSize, void** requestCls)
    {
        Impl& impl = *static_cast<Impl*>(cls);
        auto* context = static_cast<RequestContext*>(*requestCls);
        if (!context) {
            // The head has arrived: everything is decided from it before the body is read.
            context = new RequestContext;
            *requestCls = context;
            HttpRequest& request = context->request;
            request.method = method;
            request.path = url;
            request.peer = PeerOf(connection);
            MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectHeader, &request.headers);
            MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, CollectArgument, &request.query);
            std::optional<HttpResponse> refusal = impl.Screen(request);
            if (!refusal)
                refusal = impl.FindRoute(*context);
            if (refusal)
                return impl.Queue(connection, request.path, std::move(*refusal));
            return MHD_YES;
        }
        if (context->reply) {
            // Resumed with its answer.
            std::unique_lock lock(context->reply->mutex);
            if (context->reply->phase == HttpReplyState::Phase::Answered)
                return impl.Queue(connection, context->request.path, context->reply->response);
            lock.unlock();
            impl.Wait(connection, context->reply);
            return MHD_YES;
        }
        if (*uploadSize != 0) {
            // The declared length was checked; a body longer than that is no HTTP.
            if (context->request.body.size() + *uploadSize > impl.settings.limits.largestBody)
                return MHD_NO;
            // Setting the size to zero tells the library that the whole piece was taken.
            context->request.body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        return impl.Dispatch(connection, *context);
    }

    // Called when a request is over, whether its response was sent or the connection broke; its
    // context is freed here. On a connection kept open, the deadline for the next request starts
    // now.
    static void Completed(void*, MHD_Connection* connection, void** requestCls, enum MHD_RequestTerminationCode)
    {
        delete static_cast<RequestContext*>(*requestCls);
        *requestCls = nullptr;
        if (ConnectionState* state = StateOf(connection)) {
            state->since = Clock::now();
            state->receiving = true;
        }
    }

    static void Connection(void* cls, MHD_Connection* connection, void** socketCls, enum MHD_ConnectionNotificationCode code)
    {
        Impl& impl = *static_cast<Impl*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* state = new ConnectionState;
            const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            state->socket = info ? info->connect_fd : -1;
            state->since = Clock::now();
            impl.connections.insert(state);
            *socketCls = state;
        } else {
            auto* state = static_cast<ConnectionState*>(*socketCls);
            impl.connections.erase(state);
            delete state;
            *socketCls = nullptr;
        }
    }

    // Answers that came late get the late answer; requests that have not arrived whole by their
    // deadline lose their connection.
    void KeepDeadlines(Clock::time_point now)
    {
        // The index moves only when nothing was removed: if the second of three is late, Resume
        // erases it, the third takes its place, and i stays 1 to look at it.
        for (std::size_t i = 0; i < waiting.size();) {
            HttpReplyState& reply = *waiting[i];
            bool late = false;
            if (now >= reply.lateAt) {
                const std::lock_guard lock(reply.mutex);
                // A taken answer has no time limit any more, and one already given is brought by
                // its mail, so both are left.
                if (reply.phase == HttpReplyState::Phase::Waiting) {
                    reply.phase = HttpReplyState::Phase::Answered;
                    reply.response = settings.lateReply;
                    late = true;
                }
            }
            if (late)
                Resume(reply);  // takes it from `waiting`
            else
                ++i;
        }
        for (ConnectionState* connection : connections) {
            // Idle time on a kept connection counts too: with a deadline of 10 seconds and a
            // response finished at second 4, the next request must have arrived whole by second
            // 14.
            if (connection->receiving && !connection->cut && now >= connection->since + settings.limits.requestDeadline) {
                // The library then reads the end of the connection and closes it on its thread.
                ::shutdown(connection->socket, SHUT_RDWR);
                connection->cut = true;
            }
        }
    }

    // How long until the next of those deadlines (at most a second).
    Clock::duration UntilNextDeadline(Clock::time_point now) const
    {
        Clock::time_point next = now + std::chrono::seconds(1);
        for (const auto& reply : waiting)
            next = std::min(next, reply->lateAt);
        for (const ConnectionState* connection : connections)
            if (connection->receiving && !connection->cut)
                next = std::min(next, connection->since + settings.limits.requestDeadline);
        return std::max(next - now, Clock::duration::zero());
    }

    void DeliverMail()
    {
        std::vector<std::shared_ptr<HttpReplyState>> replies;
        std::vector<std::shared_ptr<HttpStreamState>> posted;
        {
            // The lists are swapped out under the lock and worked off without it, so posting
            // threads wait only for the swap, and Resume takes a stream's lock with no other held.
            const std::lock_guard lock(mailbox->mutex);
            replies.swap(mailbox->replies);
            posted.swap(mailbox->streams);
        }
        for (const auto& reply : replies)
            Resume(*reply);
        for (const auto& stream : posted)
            Resume(*stream);
    }

    void Run()
    {
        // Writes to a client that has gone must not end the program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_EPOLL_FD);
        pollfd events[2] = {{info->epoll_fd, POLLIN, 0}, {mailbox->wake, POLLIN, 0}};
        while (true) {
            MHD_UNSIGNED_LONG_LONG libraryWait = 0;
            // Rounded up: woken a little after a deadline, never just before it.
            long long wait = std::chrono::ceil<std::chrono::milliseconds>(UntilNextDeadline(Clock::now())).count();
            // The sooner of the two counts: 1000 ms from here and 250 from the library make 250.
            // MHD_NO means that the library sets no limit.
            if (MHD_get_timeout(daemon, &libraryWait) == MHD_YES)
                wait = std::min<long long>(wait, (long long)libraryWait);
            ::poll(events, 2, int(wait));
            std::uint64_t count;
            // The counter is emptied before the stop flag and the mailbox are looked at: a post
            // after this raises it again and ends the next poll at once. In the other order a
            // wake-up could be swallowed with its mail unread. The descriptor does not block, so
            // reading ends once it is empty.
            while (::read(mailbox->wake, &count, sizeof count) > 0) {
            }
            if (stopAsked)
                break;
            // Connections resumed here are served by the library's run right after.
            DeliverMail();
            KeepDeadlines(Clock::now());
            MHD_run(daemon);
        }
        Shut();
    }

    // Every waiting connection is resumed (the library must not stop with one suspended), and
    // then the daemon stops, closing them all.
    void Shut()
    {
        stopping = true;
        {
            // Closed first, so that later posts are dropped. The mail thrown away is not missed,
            // since all that waits is resumed below.
            const std::lock_guard lock(mailbox->mutex);
            mailbox->closed = true;
            mailbox->replies.clear();
            mailbox->streams.clear();
        }
        // A copy, as Resume erases from `waiting`. Where a reply was already answered, Answer
        // changes nothing and that answer is the one sent.
        for (const auto& reply : std::vector(waiting)) {
            reply->Answer(HttpResponse::Text(503, "the server is stopping\n"));
            Resume(*reply);
        }
        for (HttpStreamState* stream : streams) {
            {
                const std::lock_guard lock(stream->mutex);
                // ReadStream then gives the text still queued and after it the end, and does not
                // suspend the connection again.
                stream->ended = true;
            }
            Resume(*stream);
        }
        // One turn for the resumed connections to queue their answers before the daemon closes
        // them. Both calls can run the callbacks, so the Impl must still be whole.
        MHD_run(daemon);
        MHD_stop_daemon(daemon);
        daemon = nullptr;
    }

    bool Listen(std::string& error)
    {
        const std::string where = (settings.host.find(':') != std::string::npos ? "[" + settings.host + "]" : settings.host) +
                                  ":" + std::to_string(settings.port);
        const auto fail = [&](const char* what) {
            error = "cannot listen on " + where + ": " + what + " (is another program on that port?)";
            if (listenSocket >= 0)
                ::close(listenSocket);
            listenSocket = -1;
            return false;
        };
        sockaddr_storage address{};
        socklen_t size = 0;
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        if (inet_pton(AF_INET, settings.host.c_str(), &v4->sin_addr) == 1) {
            v4->sin_family = AF_INET;
            v4->sin_port = htons(std::uint16_t(settings.port));
            size = sizeof *v4;
        } else if (inet_pton(AF_INET6, settings.host.c_str(), &v6->sin6_addr) == 1) {
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(std::uint16_t(settings.port));
            size = sizeof *v6;
        } else {
            return fail("not an IP address");
        }
        listenSocket = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listenSocket < 0)
            return fail(std::strerror(errno));
        // Not SO_REUSEPORT, with which a second server would bind the same port and share its
        // connections: a port in use is an error.
        const int yes = 1;
        ::setsockopt(listenSocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(listenSocket, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listenSocket, settings.limits.listenBacklog) != 0)
            return fail(std::strerror(errno));
        // With port 0 the system picks a free one; this reads back which, for Port().
        if (::getsockname(listenSocket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return fail(std::strerror(errno));
        port = ntohs(address.ss_family == AF_INET ? v4->sin_port : v6->sin6_port);
        struct stat socketFile {};
        ::fstat(listenSocket, &socketFile);
        listenInode = socketFile.st_ino;
        return true;
    }
};

HttpServer::HttpServer(Settings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

HttpServer::~HttpServer() { Stop(); }

// To be called before Start: the server's thread reads the routes without a lock, and requests
// keep pointers to them, which a growing vector would leave dangling.
void HttpServer::Handle(std::string method, std::string path, Handler handler)
{
    impl_->routes.push_back({std::move(method), std::move(path), std::move(handler), {}, {}});
}

void HttpServer::Stream(std::string path, std::string contentType, StreamHandler opened)
{
    // The content type must not be empty: by it Dispatch tells a stream from a handler.
    impl_->routes.push_back({"GET", std::move(path), {}, std::move(contentType), std::move(opened)});
}

bool HttpServer::Start(std::string& error)
{
    Impl& impl = *impl_;
    const Settings& settings = impl.settings;
    if (!impl.gate.Open(error))
        return false;
    // Either file asks for HTTPS, so naming only one is an error and not a quiet fall back to
    // plain HTTP.
    const bool secure = !settings.certFile.empty() || !settings.keyFile.empty();
    if (secure) {
        if (settings.certFile.empty() || settings.keyFile.empty()) {
            error = "a certificate and its key go together";
            return false;
        }
        if (!ReadFile(settings.certFile, impl.certPem, error) || !ReadFile(settings.keyFile, impl.keyPem, error))
            return false;
        // The key may be its group's (Debian's ssl-cert keeps keys 0640), never others'.
        if (!CheckPrivateFile(settings.keyFile, true, error)) {
            error = "the TLS key " + error;
            return false;
        }
        if (!MHD_is_feature_supported(MHD_FEATURE_TLS)) {
            error = "this libmicrohttpd cannot serve HTTPS";
            return false;
        }
    }
    if (!impl.Listen(error))
        return false;
    // No flag asks for a thread of the library's own: connections are served only when Run calls
    // MHD_run, so no request is handled before the thread below has started.
    const unsigned flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | (secure ? MHD_USE_TLS : 0);
    const MHD_OptionItem tls[] = {
        {MHD_OPTION_HTTPS_MEM_KEY, 0, secure ? impl.keyPem.data() : nullptr},
        {MHD_OPTION_HTTPS_MEM_CERT, 0, secure ? impl.certPem.data() : nullptr},
        {MHD_OPTION_END, 0, nullptr},
    };
    const MHD_OptionItem plain[] = {{MHD_OPTION_END, 0, nullptr}};
    const Limits& limits = settings.limits;
    // The port given as 0 is not used, as the listening socket comes ready made. The casts matter:
    // variadic arguments are not converted, and the library reads each one as the exact type its
    // option names.
    impl.daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Impl::Access, &impl, MHD_OPTION_LISTEN_SOCKET, MHD_socket(impl.listenSocket),
        MHD_OPTION_CONNECTION_LIMIT, unsigned(limits.connections), MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        unsigned(limits.connectionsPerAddress), MHD_OPTION_CONNECTION_TIMEOUT, unsigned(limits.idleSeconds),
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, std::size_t(limits.memoryPerConnection), MHD_OPTION_NOTIFY_COMPLETED,
        &Impl::Completed, &impl, MHD_OPTION_NOTIFY_CONNECTION, &Impl::Connection, &impl, MHD_OPTION_ARRAY,
        secure ? tls : plain, MHD_OPTION_END);
    if (!impl.daemon) {
        // The library closes the socket itself where it fails after taking it: closed here
        // only while the descriptor is still that socket.
        struct stat now {};
        if (::fstat(impl.listenSocket, &now) == 0 && now.st_ino == impl.listenInode)
            ::close(impl.listenSocket);
        impl.listenSocket = -1;
        error = secure ? "the certificate " + settings.certFile + " and key " + settings.keyFile +
                             " cannot serve HTTPS (not PEM, or not a pair)"
                       : "the HTTP server cannot start on " + settings.host;
        return false;
    }
    // Started last, as Run uses the daemon without a lock. The lambda refers to the Impl on the
    // heap, not to this call's frame, and Stop joins the thread before the Impl goes.
    impl.thread = std::thread([&impl] { impl.Run(); });
    return true;
}

int HttpServer::Port() const { return impl_->port; }

void HttpServer::Stop()
{
    Impl& impl = *impl_;
    // Never started or stopped already: there is nothing to join, so the destructor may call this
    // after an explicit Stop.
    if (!impl.thread.joinable())
        return;
    // Set before the wake-up, so that the loop finds it when it wakes. It is not cleared again and
    // the mailbox stays closed, so a server runs only once. A handler must not call this: it runs
    // on the very thread that is joined here.
    impl.stopAsked = true;
    impl.mailbox->Wake();
    impl.thread.join();
}
