#include "remote/http/ControlHttpServer.h"

#include "platform/base/Log.h"
#include "platform/forms/FormSnapshot.h"
#include "platform/runtime/GuiThreadCall.h"
#include "remote/http/ControlPageFiles.h"
#include "control/ControlPort.h"
#include "remote/BoundedJson.h"
#include "remote/ControlJson.h"
#include "remote/http/ControlToken.h"
#include "remote/http/PrivateFile.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLargestBody = 8 * 1024;
constexpr std::size_t kConnectionsServed = 16;
constexpr auto kIdleOrSlow = std::chrono::seconds(5);
constexpr int kFailuresAllowed = 10;
constexpr auto kFailureWindow = std::chrono::minutes(1);
constexpr auto kShutOut = std::chrono::minutes(1);
// How long a request waits for the GUI thread, which hands over at every pause, frame and
// turn of a running show.
constexpr auto kGuiWait = std::chrono::milliseconds(2000);
// A live stream sends the status at each change, and at least this often (frame counts).
constexpr auto kStreamHeartbeat = std::chrono::seconds(1);

bool IsIpLiteral(const std::string& host)
{
    unsigned char address[16];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The host of a Host header, without its port and brackets.
std::string HostOf(const std::string& header)
{
    if (!header.empty() && header[0] == '[') {
        const std::size_t close = header.find(']');
        return close == std::string::npos ? header : header.substr(1, close - 1);
    }
    const std::size_t colon = header.find(':');
    return Lower(colon == std::string::npos ? header : header.substr(0, colon));
}

// The threads that serve connections, at most `served` at once: while all are busy, the
// listening thread waits to accept the next connection, which waits in the system's queue.
// Threads are made only when every one made is busy, and the one that went idle last takes
// the next connection: a booth's few clients keep reusing the same few threads (and their
// stacks and allocator arenas) however long it runs.
class CappedPool : public httplib::TaskQueue {
public:
    CappedPool(std::size_t served, const std::atomic<bool>& stopping) : served_(served), stopping_(stopping) {}
    ~CappedPool() override { shutdown(); }

    void enqueue(std::function<void()> job) override
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return busy_ < served_ || stopping_.load() || closing_; });
        if (closing_)
            return;
        ++busy_;
        if (idle_.empty()) {
            auto worker = std::make_unique<Worker>();
            worker->job = std::move(job);
            Worker* self = worker.get();
            worker->thread = std::thread([this, self] { Serve(*self); });
            workers_.push_back(std::move(worker));
            return;
        }
        Worker* worker = idle_.back();
        idle_.pop_back();
        worker->job = std::move(job);
        worker->wake.notify_one();
    }

    void shutdown() override
    {
        {
            const std::lock_guard lock(mutex_);
            if (closing_)
                return;
            closing_ = true;
            for (const auto& worker : workers_)
                worker->wake.notify_one();
            changed_.notify_all();
        }
        for (const auto& worker : workers_)
            worker->thread.join();
    }

private:
    struct Worker {
        std::thread thread;
        std::condition_variable wake;
        std::function<void()> job;
    };

    void Serve(Worker& self)
    {
        std::unique_lock lock(mutex_);
        while (true) {
            self.wake.wait(lock, [&] { return self.job || closing_; });
            if (!self.job)
                return;
            std::function<void()> job = std::move(self.job);
            self.job = nullptr;
            lock.unlock();
            job();
            lock.lock();
            --busy_;
            idle_.push_back(&self);
            changed_.notify_all();
        }
    }

    std::size_t served_;
    const std::atomic<bool>& stopping_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<Worker*> idle_;  // the one idle last at the back
    std::size_t busy_ = 0;
    bool closing_ = false;
};

// What the listener on the command core shares with the server's threads: a count of status
// changes, and whether the server is still there.
struct Changes {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t count = 0;
    std::string status;  // the status as of the last change, taken on the GUI thread then
    bool closed = false;
};

}  // namespace

struct ControlHttpServer::Impl {
    ControlPort& port;
    Settings settings;
    Address address;
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::atomic<bool> listenEnded{false};
    std::shared_ptr<Changes> changes = std::make_shared<Changes>();
    Subscription statusChanged;
    int boundPort = 0;

    // The token, read again when its file changes.
    std::mutex tokenMutex;
    std::string token;
    struct stat tokenFile {};

    // Wrong tokens by address, and the addresses shut out until a time.
    std::mutex failureMutex;
    std::map<std::string, std::deque<Clock::time_point>> failures;
    std::map<std::string, Clock::time_point> shutOut;

    Impl(ControlPort& p, Settings s) : port(p), settings(std::move(s)) {}

    std::string CurrentToken()
    {
        const std::lock_guard lock(tokenMutex);
        struct stat now {};
        if (::stat(settings.tokenFile.c_str(), &now) == 0 &&
            (now.st_ino != tokenFile.st_ino || now.st_mtim.tv_sec != tokenFile.st_mtim.tv_sec ||
             now.st_mtim.tv_nsec != tokenFile.st_mtim.tv_nsec || now.st_size != tokenFile.st_size)) {
            std::string error;
            if (const std::optional<std::string> fresh = ControlToken::LoadOrCreate(settings.tokenFile, error)) {
                if (!token.empty() && *fresh != token)
                    LogInfo(LogTopic::Control, "the control token changed; requests need the new one");
                token = *fresh;
                tokenFile = now;
            } else {
                LogWarning(LogTopic::Control, error + "; the token read before stays in effect");
            }
        }
        return token;
    }

    bool ShutOut(const std::string& from)
    {
        const std::lock_guard lock(failureMutex);
        const auto until = shutOut.find(from);
        if (until == shutOut.end())
            return false;
        if (Clock::now() < until->second)
            return true;
        shutOut.erase(until);
        return false;
    }

    void CountFailure(const std::string& from)
    {
        const std::lock_guard lock(failureMutex);
        std::deque<Clock::time_point>& times = failures[from];
        const auto now = Clock::now();
        times.push_back(now);
        while (!times.empty() && now - times.front() > kFailureWindow)
            times.pop_front();
        if (int(times.size()) >= kFailuresAllowed) {
            shutOut[from] = now + kShutOut;
            failures.erase(from);
            LogWarning(LogTopic::Control, std::to_string(kFailuresAllowed) + " wrong tokens from " + from +
                                              " within a minute; it is shut out for a minute");
        }
    }

    // Where the request may go on: an allowed Host, and for /api/ a good token from an address
    // not shut out. Otherwise the response is written and false returned.
    bool Admit(const httplib::Request& request, httplib::Response& response)
    {
        const std::string host = HostOf(request.get_header_value("Host"));
        const bool allowedHost = IsIpLiteral(host) || host == "localhost" ||
                                 std::any_of(settings.allowedHosts.begin(), settings.allowedHosts.end(),
                                             [&](const std::string& name) { return Lower(name) == host; });
        if (!allowedHost) {
            response.status = 421;
            response.set_content("this booth answers to its address, not to \"" + host + "\"\n", "text/plain");
            return false;
        }
        if (request.path.rfind("/api/", 0) != 0)
            return true;
        response.set_header("Cache-Control", "no-store");
        const std::string& from = request.remote_addr;
        if (ShutOut(from)) {
            response.status = 429;
            response.set_content("{\"ok\": false, \"error\": \"too many wrong tokens; try again in a minute\"}\n",
                                 "application/json");
            return false;
        }
        const std::string authorization = request.get_header_value("Authorization");
        static const std::string kBearer = "Bearer ";
        if (authorization.rfind(kBearer, 0) != 0) {
            response.status = 401;
            response.set_header("WWW-Authenticate", "Bearer");
            response.set_content("{\"ok\": false, \"error\": \"a token is needed\"}\n", "application/json");
            return false;
        }
        if (!ControlToken::Matches(authorization.substr(kBearer.size()), CurrentToken())) {
            CountFailure(from);
            response.status = 401;
            response.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
            response.set_content("{\"ok\": false, \"error\": \"wrong token\"}\n", "application/json");
            return false;
        }
        return true;
    }

    // Runs `call` on the GUI thread; a 503 when the program does not get to it in time.
    bool OnGui(const std::function<void()>& call, httplib::Response& response)
    {
        if (CallOnGuiThread(call, kGuiWait, &stopping))
            return true;
        response.status = 503;
        response.set_content("{\"ok\": false, \"error\": \"the booth is busy; try again\"}\n", "application/json");
        return false;
    }

    void Routes()
    {
        server->set_default_headers({
            {"Content-Security-Policy", "default-src 'self'; img-src 'self' blob:"},
            {"X-Content-Type-Options", "nosniff"},
            {"Referrer-Policy", "no-referrer"},
        });
        server->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            return Admit(request, response) ? httplib::Server::HandlerResponse::Unhandled
                                            : httplib::Server::HandlerResponse::Handled;
        });
        for (const ControlPageFile& file : ControlPageFiles())
            server->Get(file.path, [&file](const httplib::Request&, httplib::Response& response) {
                response.set_content(file.contents.data(), file.contents.size(), file.contentType);
            });
        server->Get("/api/status", [this](const httplib::Request&, httplib::Response& response) {
            std::string json;
            if (OnGui([&] { json = JsonText(StatusJson(port.Status())); }, response))
                response.set_content(json + "\n", "application/json");
        });
        server->Get("/api/info", [this](const httplib::Request&, httplib::Response& response) {
            std::string json;
            if (OnGui([&] { json = JsonText(InfoJson(port.Info())); }, response))
                response.set_content(json + "\n", "application/json");
        });
        server->Post("/api/command", [this](const httplib::Request& request, httplib::Response& response) {
            ControlPort::Answer answer;
            if (!OnGui([&] { answer = SubmitJson(port, request.body, "HTTP " + request.remote_addr, ShowOrigin::Control); },
                       response))
                return;
            switch (answer.outcome) {
            case ControlPort::Outcome::Accepted: response.status = 202; break;
            case ControlPort::Outcome::Answered: response.status = 200; break;
            case ControlPort::Outcome::Refused: response.status = 400; break;
            case ControlPort::Outcome::Busy: response.status = 503; break;
            case ControlPort::Outcome::Closed: response.status = 409; break;
            }
            response.set_content(JsonText(AnswerJson(answer)) + "\n", "application/json");
        });
        server->Get("/api/snapshot", [this](const httplib::Request& request, httplib::Response& response) {
            int width = 480;
            if (request.has_param("width")) {
                const std::string text = request.get_param_value("width");
                if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
                    response.status = 400;
                    response.set_content("{\"ok\": false, \"error\": \"width is a whole number of pixels\"}\n", "application/json");
                    return;
                }
                width = std::stoi(text);
            }
            PixelCopy copy;
            if (!OnGui([&] { copy = CopyClientArea(port.Screen()); }, response))
                return;
            // Encoded here, on the server's thread: the shows draw on meanwhile.
            response.set_content(SnapshotPng(copy, width), "image/png");
        });
        server->Get("/api/events", [this](const httplib::Request&, httplib::Response& response) {
            auto sent = std::make_shared<std::optional<std::uint64_t>>();
            response.set_chunked_content_provider("application/x-ndjson", [this, sent](std::size_t, httplib::DataSink& sink) {
                std::string json;
                {
                    std::unique_lock lock(changes->mutex);
                    const bool changed =
                        *sent && changes->changed.wait_for(lock, kStreamHeartbeat,
                                                           [&] { return changes->count != **sent || changes->closed; });
                    if (changes->closed)
                        return false;
                    *sent = changes->count;
                    if (changed)
                        json = changes->status;
                }
                // The first line, and the heartbeat's (frame counts go on without a change): the
                // status now.
                if (json.empty() &&
                    !CallOnGuiThread([&] { json = JsonText(StatusJson(port.Status())); }, kGuiWait, &stopping))
                    return !stopping.load();
                json += "\n";
                return sink.write(json.data(), json.size()) && sink.is_writable();
            });
        });
    }
};

std::optional<ControlHttpServer::Address> ControlHttpServer::ParseListen(const std::string& text, std::string& error)
{
    Address address;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        const std::size_t close = text.find("]:");
        if (close != std::string::npos) {
            address.host = text.substr(1, close - 1);
            port = text.substr(close + 2);
        }
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos && text.find(':') == colon) {
        address.host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    unsigned char bytes[16];
    const bool v4 = inet_pton(AF_INET, address.host.c_str(), bytes) == 1;
    const bool v6 = text[0] == '[' && inet_pton(AF_INET6, address.host.c_str(), bytes) == 1;
    const bool number = !port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos;
    if (!(v4 || v6) || !number || std::stoi(port) > 65535) {
        error = "--control-listen takes ADDR:PORT with an IP address (127.0.0.1:8080, [::1]:8080, 0.0.0.0:8080), not \"" + text + "\"";
        return std::nullopt;
    }
    address.port = std::stoi(port);
    return address;
}

std::vector<std::string> ControlHttpServer::PageUrls(const Settings& settings, const std::string& token)
{
    std::string error;
    const std::optional<Address> address = ParseListen(settings.listen, error);
    if (!address)
        return {};
    const std::string scheme = settings.certFile.empty() ? "http://" : "https://";
    const std::string tail = ":" + std::to_string(address->port) + "/#token=" + token;
    std::vector<std::string> hosts;
    if (address->host == "0.0.0.0" || address->host == "::") {
        ifaddrs* list = nullptr;
        if (getifaddrs(&list) == 0) {
            for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
                if (!entry->ifa_addr || !(entry->ifa_flags & IFF_UP))
                    continue;
                const int family = entry->ifa_addr->sa_family;
                if (family != AF_INET && !(family == AF_INET6 && address->host == "::"))
                    continue;
                char text[INET6_ADDRSTRLEN] = {};
                const void* raw = family == AF_INET ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr)
                                                    : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(entry->ifa_addr)->sin6_addr);
                if (!inet_ntop(family, raw, text, sizeof text))
                    continue;
                // A link-local IPv6 address needs its interface, which a browser's address cannot carry.
                if (family == AF_INET6 && std::string(text).rfind("fe80", 0) == 0)
                    continue;
                hosts.push_back(family == AF_INET6 ? "[" + std::string(text) + "]" : text);
            }
            freeifaddrs(list);
        }
    } else {
        hosts.push_back(address->host.find(':') != std::string::npos ? "[" + address->host + "]" : address->host);
    }
    std::vector<std::string> urls;
    for (const std::string& host : hosts)
        urls.push_back(scheme + host + tail);
    return urls;
}

ControlHttpServer::ControlHttpServer(ControlPort& port, Settings settings)
    : impl_(std::make_unique<Impl>(port, std::move(settings)))
{
}

ControlHttpServer::~ControlHttpServer() { Stop(); }

bool ControlHttpServer::Start(std::string& error)
{
    Impl& impl = *impl_;
    const std::optional<Address> address = ParseListen(impl.settings.listen, error);
    if (!address)
        return false;
    impl.address = *address;
    const std::optional<std::string> token = ControlToken::LoadOrCreate(impl.settings.tokenFile, error);
    if (!token)
        return false;
    impl.token = *token;
    ::stat(impl.settings.tokenFile.c_str(), &impl.tokenFile);
    if (impl.settings.certFile.empty() != impl.settings.keyFile.empty()) {
        error = "--control-cert and --control-key go together";
        return false;
    }
    if (!impl.settings.certFile.empty()) {
        for (const std::string& file : {impl.settings.certFile, impl.settings.keyFile})
            if (::access(file.c_str(), R_OK) != 0) {
                error = "cannot read " + file + ": " + std::strerror(errno);
                return false;
            }
        if (!CheckPrivateFile(impl.settings.keyFile, true, error)) {
            error = "the TLS key " + error;
            return false;
        }
        auto secure = std::make_unique<httplib::SSLServer>(impl.settings.certFile.c_str(), impl.settings.keyFile.c_str());
        if (!secure->is_valid()) {
            error = "the certificate " + impl.settings.certFile + " and key " + impl.settings.keyFile +
                    " cannot serve HTTPS (not PEM, or not a pair)";
            return false;
        }
        impl.server = std::move(secure);
    } else {
        impl.server = std::make_unique<httplib::Server>();
    }
    httplib::Server& server = *impl.server;
    server.new_task_queue = [&impl] { return new CappedPool(kConnectionsServed, impl.stopping); };
    // The library's default also sets SO_REUSEPORT, with which a second booth would bind the
    // same port and share its connections; a port in use must be an error instead.
    server.set_socket_options([](int socket) {
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_payload_max_length(kLargestBody);
    server.set_read_timeout(kIdleOrSlow);
    server.set_write_timeout(kIdleOrSlow);
    server.set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(kIdleOrSlow).count());
    impl.Routes();
    // The status is taken with the change, on the GUI thread: a stream sends it at once, even
    // while a show that has just started keeps the GUI thread drawing.
    impl.statusChanged = impl.port.OnStatusChanged([changes = impl.changes, &port = impl.port] {
        std::string status = JsonText(StatusJson(port.Status()));
        const std::lock_guard lock(changes->mutex);
        ++changes->count;
        changes->status = std::move(status);
        changes->changed.notify_all();
    });
    if (address->port == 0) {
        impl.boundPort = server.bind_to_any_port(address->host);
    } else if (server.bind_to_port(address->host, address->port)) {
        impl.boundPort = address->port;
    } else {
        impl.boundPort = -1;
    }
    if (impl.boundPort <= 0) {
        error = "cannot listen on " + impl.settings.listen + ": " + std::strerror(errno) + " (is another program on that port?)";
        return false;
    }
    impl.thread = std::thread([&server, &impl] {
        server.listen_after_bind();
        impl.listenEnded = true;
    });
    // Until its loop runs, the library's stop() would do nothing and the loop would then wait
    // for connections for ever: Start returns once it runs.
    while (!server.is_running() && !impl.listenEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server.is_running()) {
        impl.thread.join();
        error = "the control server on " + impl.settings.listen + " stopped as it started";
        return false;
    }
    return true;
}

int ControlHttpServer::Port() const { return impl_->boundPort; }

void ControlHttpServer::Stop()
{
    Impl& impl = *impl_;
    if (!impl.thread.joinable())
        return;
    impl.stopping = true;
    impl.statusChanged.Cancel();
    {
        const std::lock_guard lock(impl.changes->mutex);
        impl.changes->closed = true;
        impl.changes->changed.notify_all();
    }
    impl.server->stop();
    impl.thread.join();
}
