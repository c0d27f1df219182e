#include "remote/http/ControlHttpServer.h"

#include "control/ControlPort.h"
#include "platform/base/Log.h"
#include "platform/forms/FormSnapshot.h"
#include "platform/runtime/GuiThreadCall.h"
#include "platform/runtime/OneShotTimer.h"
#include "remote/BoundedJson.h"
#include "remote/BoundedWorker.h"
#include "remote/ControlJson.h"
#include "remote/http/ControlPageFiles.h"
#include "remote/http/HttpServer.h"

#include <atomic>
#include <chrono>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

namespace {

// How long a request waits for the GUI thread to take it up; the GUI thread hands over at every
// pause, frame and turn of a running show.
constexpr auto kGuiWait = std::chrono::milliseconds(2000);
// A live stream sends the status at each change, and at least this often (frame counts).
constexpr auto kStreamHeartbeat = std::chrono::milliseconds(1000);
// Snapshots copied or being encoded at once; more are answered 503 at once (a copy of the
// client area is megabytes).
constexpr int kSnapshotsAtOnce = 4;
constexpr int kDefaultSnapshotWidth = 480;

HttpResponse Busy() { return HttpResponse::Json(503, "{\"ok\": false, \"error\": \"the booth is busy; try again\"}\n"); }

// ---- What the routes ask of the booth: the only code here that knows the port. All of it runs
// on the GUI thread.

HttpResponse StatusResponse(ControlPort& port) { return HttpResponse::Json(200, JsonText(StatusJson(port.Status())) + "\n"); }

HttpResponse InfoResponse(ControlPort& port) { return HttpResponse::Json(200, JsonText(InfoJson(port.Info())) + "\n"); }

HttpResponse CommandResponse(ControlPort& port, const HttpRequest& request)
{
    const ControlPort::Answer answer = SubmitJson(port, request.body, "HTTP " + request.peer, ShowOrigin::Control);
    int status = 503;
    switch (answer.outcome) {
    case ControlPort::Outcome::Accepted: status = 202; break;
    case ControlPort::Outcome::Answered: status = 200; break;
    case ControlPort::Outcome::Refused: status = 400; break;
    case ControlPort::Outcome::Busy: status = 503; break;
    case ControlPort::Outcome::Closed: status = 409; break;
    }
    return HttpResponse::Json(status, JsonText(AnswerJson(answer)) + "\n");
}

// An answer of a call that is not a command (a cancel, a reload): 200 done, 404 nothing to
// cancel, 400 refused.
HttpResponse CallResponse(const ControlPort::Answer& answer, int refusedStatus)
{
    return HttpResponse::Json(answer.outcome == ControlPort::Outcome::Answered ? 200 : refusedStatus,
                              JsonText(AnswerJson(answer)) + "\n");
}

HttpResponse CancelResponse(ControlPort& port, const HttpRequest& request)
{
    return CallResponse(port.Cancel(request.Query("id").value_or(""), "HTTP " + request.peer), 404);
}

HttpResponse ReloadResponse(ControlPort& port, const HttpRequest& request)
{
    return CallResponse(port.Reload("HTTP " + request.peer), 400);
}

std::string StatusLine(ControlPort& port) { return JsonText(StatusJson(port.Status())) + "\n"; }

PixelCopy ScreenCopy(ControlPort& port) { return CopyClientArea(port.Screen()); }

Subscription OnStatusChanged(ControlPort& port, std::function<void()> listener)
{
    return port.OnStatusChanged(std::move(listener));
}

// ----

// What lives on the GUI thread: the port, the open streams and their heartbeat, and the worker
// that encodes snapshots. Work handed to the GUI thread reaches it through a weak pointer, so
// that work arriving after the server has gone finds nothing.
struct GuiSide {
    ControlPort& port;
    std::vector<HttpStream> streams;
    OneShotTimer heartbeat;
    BoundedWorker encoder{kSnapshotsAtOnce};
    std::shared_ptr<std::atomic<int>> snapshots = std::make_shared<std::atomic<int>>(0);
    Subscription statusChanged;  // last: cancelled first as this goes

    explicit GuiSide(ControlPort& p) : port(p), heartbeat([this] { SendStatus(StatusLine(port)); }) {}

    void SendStatus(const std::string& line)
    {
        std::erase_if(streams, [&](HttpStream& stream) { return !stream.Send(line); });
        if (streams.empty())
            heartbeat.Stop();
        else
            heartbeat.StartIn(kStreamHeartbeat);
    }
    void Open(HttpStream stream)
    {
        if (stream.Send(StatusLine(port)))
            streams.push_back(std::move(stream));
        if (!streams.empty() && !heartbeat.Active())
            heartbeat.StartIn(kStreamHeartbeat);
    }
};

// Hands `work` to the GUI thread, which answers `reply` (or hands it on), unless the server has
// answered already (the GUI thread did not get to it in time) or has stopped: then it is not
// done.
void OnGui(const std::weak_ptr<GuiSide>& gui, HttpReply reply, std::function<void(GuiSide&, HttpReply&)> work)
{
    PostToGuiThread([gui, reply, work = std::move(work)]() mutable {
        const std::shared_ptr<GuiSide> side = gui.lock();
        if (side && reply.Take())
            work(*side, reply);
    });
}

// A snapshot's width from its query: the default when none is given.
std::optional<int> SnapshotWidth(const HttpRequest& request)
{
    const std::optional<std::string> text = request.Query("width");
    if (!text)
        return kDefaultSnapshotWidth;
    if (text->empty() || text->size() > 5 || text->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(*text);
}

}  // namespace

struct ControlHttpServer::Impl {
    ControlPort& port;
    Settings settings;
    std::unique_ptr<HttpServer> http;
    std::shared_ptr<GuiSide> gui;

    Impl(ControlPort& p, Settings s) : port(p), settings(std::move(s)) {}

    void Routes()
    {
        const std::weak_ptr<GuiSide> side = gui;
        for (const ControlPageFile& file : ControlPageFiles())
            http->Handle("GET", file.path, [&file](const HttpRequest&, HttpReply reply) {
                reply.Send(HttpResponse{200, file.contentType, std::string(file.contents), {}});
            });
        http->Handle("GET", "/api/status", [side](const HttpRequest&, HttpReply reply) {
            OnGui(side, std::move(reply), [](GuiSide& gui, HttpReply& answer) { answer.Send(StatusResponse(gui.port)); });
        });
        http->Handle("GET", "/api/info", [side](const HttpRequest&, HttpReply reply) {
            OnGui(side, std::move(reply), [](GuiSide& gui, HttpReply& answer) { answer.Send(InfoResponse(gui.port)); });
        });
        http->Handle("POST", "/api/command", [side](const HttpRequest& request, HttpReply reply) {
            OnGui(side, std::move(reply),
                  [request](GuiSide& gui, HttpReply& answer) { answer.Send(CommandResponse(gui.port, request)); });
        });
        http->Handle("DELETE", "/api/queue", [side](const HttpRequest& request, HttpReply reply) {
            OnGui(side, std::move(reply),
                  [request](GuiSide& gui, HttpReply& answer) { answer.Send(CancelResponse(gui.port, request)); });
        });
        http->Handle("POST", "/api/reload", [side](const HttpRequest& request, HttpReply reply) {
            OnGui(side, std::move(reply),
                  [request](GuiSide& gui, HttpReply& answer) { answer.Send(ReloadResponse(gui.port, request)); });
        });
        const std::shared_ptr<std::atomic<int>> snapshots = gui->snapshots;
        http->Handle("GET", "/api/snapshot", [side, snapshots](const HttpRequest& request, HttpReply reply) {
            const std::optional<int> width = SnapshotWidth(request);
            if (!width)
                return reply.Send(HttpResponse::Json(400, "{\"ok\": false, \"error\": \"width is a whole number of pixels\"}\n"));
            if (snapshots->fetch_add(1) >= kSnapshotsAtOnce) {
                snapshots->fetch_sub(1);
                return reply.Send(Busy());
            }
            // Counted until the snapshot is sent or dropped, wherever that happens.
            const std::shared_ptr<void> counted(nullptr, [snapshots](void*) { snapshots->fetch_sub(1); });
            OnGui(side, std::move(reply), [width, counted](GuiSide& gui, HttpReply& answer) {
                auto copy = std::make_shared<PixelCopy>(ScreenCopy(gui.port));
                // Encoded on the worker: the shows draw on meanwhile. It has room: no more
                // snapshots than it holds are counted at once.
                gui.encoder.TryPost([answer, copy, width, counted]() mutable {
                    answer.Send(HttpResponse{200, "image/png", SnapshotPng(*copy, *width), {}});
                });
            });
        });
        http->Stream("/api/events", "application/x-ndjson", [side](const HttpRequest&, HttpStream stream) {
            PostToGuiThread([side, stream]() mutable {
                if (const std::shared_ptr<GuiSide> gui = side.lock())
                    gui->Open(std::move(stream));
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
    if (impl.settings.certFile.empty() != impl.settings.keyFile.empty()) {
        error = "--control-cert and --control-key go together";
        return false;
    }
    HttpServer::Settings http;
    http.host = address->host;
    http.port = address->port;
    http.certFile = impl.settings.certFile;
    http.keyFile = impl.settings.keyFile;
    http.gate.allowedHosts = impl.settings.allowedHosts;
    http.gate.tokenFile = impl.settings.tokenFile;
    http.gate.protectedPrefix = "/api/";
    http.gate.log = [](bool warning, const std::string& line) {
        (warning ? LogWarning : LogInfo)(LogTopic::Control, line);
    };
    http.headers = {
        {"Content-Security-Policy", "default-src 'self'; img-src 'self' blob:"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
    };
    http.lateReply = Busy();
    http.limits.replyWait = kGuiWait;
    impl.http = std::make_unique<HttpServer>(std::move(http));
    impl.gui = std::make_shared<GuiSide>(impl.port);
    impl.Routes();
    if (!impl.http->Start(error)) {
        impl.http.reset();
        impl.gui.reset();
        return false;
    }
    // The status goes out with each change, taken then on the GUI thread: a stream hears of a
    // show that has just started even while it keeps the GUI thread drawing.
    impl.gui->statusChanged = OnStatusChanged(impl.port, [gui = impl.gui.get()] {
        if (!gui->streams.empty())
            gui->SendStatus(StatusLine(gui->port));
    });
    return true;
}

int ControlHttpServer::Port() const { return impl_->http ? impl_->http->Port() : -1; }

void ControlHttpServer::Stop()
{
    Impl& impl = *impl_;
    if (impl.http)
        impl.http->Stop();
    // After the server: every request it held is answered, so no work handed to the GUI thread
    // is taken up any more.
    impl.gui.reset();
}
