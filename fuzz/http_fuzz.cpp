// The embedded HTTP server with any bytes for a connection: one server on loopback for the whole
// run, with routes that answer at once, later from another thread, never (the late answer), by
// a stream, and a protected one behind the token. Each input is sent from an address of its own
// (so that no input's wrong tokens or connections shut the next out), then the connection's
// sending side is closed and what comes back read. Whatever comes back is HTTP, and afterwards
// the server still answers a plain request: its thread never hangs.
#include "remote/http/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// Replies and streams the routes hand off: answered and fed by a thread of the harness.
struct HandedOff {
    std::mutex mutex;
    std::vector<HttpReply> replies;
    std::vector<HttpStream> streams;
};

HandedOff& Handed()
{
    static HandedOff* handed = new HandedOff;
    return *handed;
}

int StartServer()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("booth-http-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "token") << kToken << "\n";
    std::filesystem::permissions(folder / "token", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    HttpServer::Settings settings;
    settings.host = "127.0.0.1";
    settings.gate.tokenFile = (folder / "token").string();
    settings.gate.allowedHosts = {"booth.local"};
    settings.headers = {{"X-Content-Type-Options", "nosniff"}};
    settings.limits.replyWait = 50ms;
    settings.limits.requestDeadline = 1000ms;
    settings.limits.idleSeconds = 1;
    static HttpServer* server = new HttpServer(settings);
    server->Handle("GET", "/", [](const HttpRequest&, HttpReply reply) { reply.Send(HttpResponse::Text(200, "page\n")); });
    server->Handle("GET", "/api/status", [](const HttpRequest& request, HttpReply reply) {
        reply.Send(HttpResponse::Json(200, "{\"path\": \"" + std::to_string(request.path.size()) + "\"}\n"));
    });
    server->Handle("POST", "/api/command", [](const HttpRequest& request, HttpReply reply) {
        if (request.body.size() > 8 * 1024)
            __builtin_trap();
        const std::lock_guard lock(Handed().mutex);
        Handed().replies.push_back(std::move(reply));
    });
    server->Handle("GET", "/api/never", [](const HttpRequest&, HttpReply reply) {
        // Taken up, never answered here: dropped by the harness, which answers 500.
        const std::lock_guard lock(Handed().mutex);
        Handed().replies.push_back(std::move(reply));
    });
    server->Handle("GET", "/api/dropped", [](const HttpRequest&, HttpReply) {});
    server->Stream("/api/events", "application/x-ndjson", [](const HttpRequest&, HttpStream stream) {
        stream.Send("{\"first\": true}\n");
        const std::lock_guard lock(Handed().mutex);
        Handed().streams.push_back(std::move(stream));
    });
    std::string error;
    if (!server->Start(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    // Every 10 ms: replies handed off are answered (every other one only after the late answer),
    // and streams are fed, which also tells them their clients have gone.
    std::thread([] {
        for (unsigned turn = 0;; ++turn) {
            std::this_thread::sleep_for(10ms);
            const std::lock_guard lock(Handed().mutex);
            for (HttpReply& reply : Handed().replies)
                if (turn % 2 == 0 && reply.Take())
                    reply.Send(HttpResponse::Json(202, "{\"ok\": true}\n"));
            Handed().replies.clear();
            std::erase_if(Handed().streams, [](HttpStream& stream) { return !stream.Send("{}\n"); });
        }
    }).detach();
    return server->Port();
}

// A connection from the next address of 127.1.0.0/16.
int Connect(int port)
{
    static unsigned next = 0;
    next = (next + 1) % 65534;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl((127u << 24) | (1u << 16) | (next + 1));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(std::uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends `bytes`, closes the sending side, and reads what comes until the server closes, stays
// quiet for `quiet`, or `quiet` five times over has passed (a stream goes on for ever).
std::string Exchange(int port, const std::uint8_t* bytes, std::size_t size, std::chrono::milliseconds quiet)
{
    const auto end = std::chrono::steady_clock::now() + 5 * quiet;
    const int fd = Connect(port);
    if (fd < 0)
        return {};
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, bytes + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += std::size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string text;
    char buffer[4096];
    pollfd in{fd, POLLIN, 0};
    while (std::chrono::steady_clock::now() < end && ::poll(&in, 1, int(quiet.count())) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        text.append(buffer, std::size_t(n));
    }
    ::close(fd);
    return text;
}

int port = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    port = StartServer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string answer = Exchange(port, data, size, 100ms);
    if (!answer.empty() && answer.rfind("HTTP/1.", 0) != 0)
        __builtin_trap();
    static const std::string plain = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    const std::string after = Exchange(port, reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), 5000ms);
    if (after.rfind("HTTP/1.1 200", 0) != 0)
        __builtin_trap();
    return 0;
}
