/*
 * Serves the hall page over HTTP and joins it to the broker: messages from the broker change a
 * model, and the page reads that model whole, follows its changes on a stream, or posts commands
 * that are published to the booths. One mutex covers the model and the list of streams. Whoever
 * changes them under it raises a flag, and a single pusher thread turns the flag into news, giving
 * each stream what changed since the version it was last told. Start must succeed before there is
 * a server or a pusher; Stop ends both.
 */
#include "hall/HallServer.h"

#include "hall/HallModel.h"
#include "hall/HallPageFiles.h"
#include "remote/BoundedJson.h"
#include "remote/JsonFields.h"
#include "remote/http/ControlHttpServer.h"
#include "remote/http/HttpServer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using Json = nlohmann::json;

namespace {

using namespace std::chrono_literals;

// The streams hear of changes at most this often (a burst of statuses is told once), and at
// least every second (the page's ages go on, and the connection is never idle long enough to
// be cut).
constexpr auto kPushAtMost = 50ms;
constexpr auto kPushAtLeast = 1000ms;
// While a page is open, the booths are asked for thumbnails this often (each sends one at most
// every 10 s).
constexpr auto kAskEvery = 5s;
// A stream's news larger than this is not sent: the page reads the whole hall again.
constexpr std::size_t kNewsAtMost = 48 * 1024;

HttpResponse Refused(int status, const std::string& error)
{
    return HttpResponse::Json(status, JsonText(Json{{"ok", false}, {"error", error}}) + "\n");
}

// The command in a few words for the command list and the log: {"command": "play", "show":
// "president"} gives "play president". The fields are tested with contains first because
// operator[] on a const Json must not be given a missing key.
std::string Describe(const Json& command)
{
    std::string text = StringField(command, "command").value_or("");
    for (const char* field : {"show", "title", "list", "face"})
        if (command.contains(field) && command[field].is_string())
            text += " " + command[field].get<std::string>();
    if (command.contains("on") && command["on"].is_boolean())
        text += command["on"].get<bool>() ? " on" : " off";
    return text;
}

// An open page's connection and the model version it was last told; the next news holds what
// changed after that version.
struct Stream {
    HttpStream stream;
    unsigned long long version;
};

}  // namespace

struct HallServer::Impl {
    Settings settings;
    std::unique_ptr<HttpServer> http;

    // Guards the model, the streams, lastCommandOn, stopping and news. The settings are read
    // without it, as they do not change after construction.
    std::mutex mutex;
    std::condition_variable wake;
    HallModel model;
    std::vector<Stream> streams;
    std::map<std::string, std::string> lastCommandOn;  // topic: the id of the last command sent there
    bool stopping = false;
    bool news = false;
    std::thread pusher;

    explicit Impl(Settings s) : settings(std::move(s)) {}

    // The caller holds the mutex; the flag stays up until the pusher takes it, so a change made
    // while the pusher is busy is not lost.
    void Changed()
    {
        news = true;
        wake.notify_all();
    }

    // The pusher's thread: news to every stream, and the asks for thumbnails.
    void Push()
    {
        std::unique_lock lock(mutex);
        auto lastPush = std::chrono::steady_clock::now();
        // The clock's epoch, normally long past, so the first push that finds an open stream and a
        // link to the broker asks at once.
        auto lastAsk = std::chrono::steady_clock::time_point();
        while (!stopping) {
            wake.wait_until(lock, lastPush + kPushAtLeast, [this] { return stopping || news; });
            if (stopping)
                break;
            // A burst is gathered for a moment, then told at once.
            const auto earliest = lastPush + kPushAtMost;
            // News does not end this wait, only stopping does. With a push at 0 ms and news at 10
            // and 30 ms, both go out together at 50 ms; news at 300 ms goes out without delay.
            if (std::chrono::steady_clock::now() < earliest)
                wake.wait_until(lock, earliest, [this] { return stopping; });
            if (stopping)
                break;
            news = false;
            lastPush = std::chrono::steady_clock::now();
            const Instant now = NowInstant();
            // Before the streams are told, so that a booth that has just gone offline gets its new
            // version in time for this push.
            model.Tick(now);
            // A stream whose Send fails is dropped here. The version moves on even when the news
            // was too large and a reload was sent in its place, so the next news starts from now
            // and does not grow too large again for the same changes.
            std::erase_if(streams, [&](Stream& stream) {
                std::string text = JsonText(model.Since(stream.version, now)) + "\n";
                if (text.size() > kNewsAtMost)
                    text = JsonText(Json{{"reload", true}, {"version", model.Version()}}) + "\n";
                stream.version = model.Version();
                return !stream.stream.Send(text);
            });
            if (!streams.empty() && model.IsConnected() && lastPush - lastAsk >= kAskEvery) {
                lastAsk = lastPush;
                const std::string ask = JsonText(Json{{"sent", IsoInstantText(now)}});
                // Publishing is done without the mutex, so broker messages and requests need not
                // wait for it. The flag was lowered before this, so news that comes meanwhile
                // makes the next wait return at once.
                lock.unlock();
                settings.publish(settings.topics.ThumbnailAsk(), ask, 0);
                lock.lock();
            }
        }
    }

    HttpResponse Command(const HttpRequest& request)
    {
        std::string error;
        const std::optional<Json> body = ParseBoundedJson(request.body, kCommandJsonLimits, "the request", error);
        if (!body || !body->is_object())
            return Refused(400, body ? "the request is not a JSON object" : error);
        const std::string target = StringField(*body, "target").value_or("");
        std::string topic;
        // Without a colon find gives npos, and npos + 1 wraps to 0, so the name is then the whole
        // target; "booth:b7" gives "b7".
        std::string name = target.substr(target.find(':') + 1);
        if (target == "all") {
            topic = settings.topics.AllCommands();
        } else if (target.rfind("booth:", 0) == 0 && CheckBoothId(name, error)) {
            topic = settings.topics.Commands(name);
        } else if (target.rfind("group:", 0) == 0 && CheckGroupName(name, error)) {
            topic = settings.topics.GroupCommands(name);
        } else {
            return Refused(400, "target: \"all\", \"group:NAME\" or \"booth:ID\"" + (error.empty() ? "" : " (" + error + ")"));
        }
        if (!body->contains("command") || !(*body)["command"].is_object())
            return Refused(400, "command: the command core's JSON, {\"command\": \"play\", \"show\": \"president\"}");
        Json message = (*body)["command"];
        const Instant now = NowInstant();
        const std::string id = "page-" + HallRandomHex(8);
        // Set after the page's command is copied, so they replace an id or a sent time that the
        // page put in it.
        message["id"] = id;
        message["sent"] = IsoInstantText(now);
        std::string at;
        if (body->contains("at") && !(*body)["at"].is_null()) {
            const std::optional<Instant> instant =
                (*body)["at"].is_string() ? ParseHallAt((*body)["at"].get<std::string>(), now) : std::nullopt;
            if (!instant)
                return Refused(400, "at: +Ns (seconds from now) or an ISO 8601 instant with its zone");
            at = IsoInstantText(*instant);
            message["at"] = at;
        }
        // The text that is checked is the very text that is published, with id, sent and at
        // already in it.
        const std::string text = JsonText(message);
        const auto read = ReadHallCommand(text);
        if (const CommandError* refused = std::get_if<CommandError>(&read))
            return Refused(400, (refused->field.empty() ? std::string() : refused->field + ": ") + refused->message);
        {
            // The command is entered before it is published, so that a refusal from the broker
            // finds its id however soon it comes. The lock ends before the publishing.
            const std::lock_guard lock(mutex);
            if (!model.IsConnected())
                return Refused(503, "the hall is cut off from its broker");
            model.CommandSent(id, target, Describe(message), at, now);
            lastCommandOn[topic] = id;
            Changed();
        }
        if (!settings.publish(topic, text, 1))
            return Refused(503, "the hall is cut off from its broker");
        if (settings.log)
            settings.log(false, "command from the page (" + request.peer + ") to " + target + ": " + Describe(message) +
                                    (at.empty() ? std::string() : " at " + at) + " (id " + id + ")");
        return HttpResponse::Json(202, JsonText(Json{{"ok", true}, {"id", id}}) + "\n");
    }

    void Routes(const std::shared_ptr<Impl>& self)
    {
        // The handlers live in the HTTP server, which Impl owns; a shared_ptr in them would be a
        // cycle and Impl would never be freed. Each call takes a shared_ptr for as long as it
        // runs, and answers 503 once Impl is gone.
        const std::weak_ptr<Impl> weak = self;
        // The handler keeps a reference to the table's entry, so the table behind the span must
        // outlive the server.
        for (const ControlPageFile& file : HallPageFiles())
            http->Handle("GET", file.path, [&file](const HttpRequest&, HttpReply reply) {
                reply.Send(HttpResponse{200, file.contentType, std::string(file.contents), {}});
            });
        http->Handle("GET", "/api/hall", [weak](const HttpRequest&, HttpReply reply) {
            const std::shared_ptr<Impl> impl = weak.lock();
            if (!impl)
                return reply.Send(Refused(503, "stopping"));
            std::string text;
            {
                const std::lock_guard lock(impl->mutex);
                // Cards changed by this Tick raise no flag, but the streams compare versions and
                // get them with the next push, within about a second.
                impl->model.Tick(NowInstant());
                text = JsonText(impl->model.Whole(NowInstant())) + "\n";
            }
            reply.Send(HttpResponse::Json(200, std::move(text)));
        });
        http->Handle("GET", "/api/thumbnail", [weak](const HttpRequest& request, HttpReply reply) {
            const std::shared_ptr<Impl> impl = weak.lock();
            if (!impl)
                return reply.Send(Refused(503, "stopping"));
            const std::string booth = request.Query("booth").value_or("");
            // The thumbnail is a pointer into the model, so the lock is held until its type and
            // bytes are copied into the response.
            const std::lock_guard lock(impl->mutex);
            const HallModel::Thumbnail* thumbnail = impl->model.ThumbnailOf(booth);
            if (!thumbnail)
                return reply.Send(Refused(404, "no thumbnail of that booth"));
            reply.Send(HttpResponse{200, thumbnail->type, thumbnail->bytes, {}});
        });
        http->Handle("POST", "/api/command", [weak](const HttpRequest& request, HttpReply reply) {
            const std::shared_ptr<Impl> impl = weak.lock();
            reply.Send(impl ? impl->Command(request) : Refused(503, "stopping"));
        });
        http->Stream("/api/events", "application/x-ndjson", [weak](const HttpRequest& request, HttpStream stream) {
            const std::shared_ptr<Impl> impl = weak.lock();
            if (!impl)
                return;
            unsigned long long since = 0;
            const std::string text = request.Query("since").value_or("0");
            // At most 19 digits, the largest being 9999999999999999999, fit an unsigned 64-bit
            // number, so stoull cannot overflow. Other text counts as 0, which asks for the
            // changes from the start.
            if (!text.empty() && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos)
                since = std::stoull(text);
            const std::lock_guard lock(impl->mutex);
            impl->streams.push_back(Stream{std::move(stream), since});
            // Wakes the pusher, so a new stream gets its first news without waiting for the next
            // change or the one-second push.
            impl->Changed();
        });
    }
};

HallServer::HallServer(Settings settings) : impl_(std::make_shared<Impl>(std::move(settings))) {}

HallServer::~HallServer() { Stop(); }

bool HallServer::Start(std::string& error)
{
    Impl& impl = *impl_;
    std::string listenError;
    const std::optional<ControlHttpServer::Address> address = ControlHttpServer::ParseListen(impl.settings.listen, listenError);
    if (!address) {
        error = "--serve takes ADDR:PORT with an IP address (127.0.0.1:8090, [::1]:8090, 0.0.0.0:8090), not \"" +
                impl.settings.listen + "\"";
        return false;
    }
    HttpServer::Settings http;
    http.host = address->host;
    http.port = address->port;
    http.gate.allowedHosts = impl.settings.allowedHosts;
    http.gate.tokenFile = impl.settings.tokenFile;
    http.gate.protectedPrefix = "/api/";
    http.gate.log = impl.settings.log;
    http.headers = {
        {"Content-Security-Policy", "default-src 'self'; img-src 'self' blob:"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
    };
    // A hall of 5000 booths is about 4 MB of JSON; a command is small.
    impl.http = std::make_unique<HttpServer>(std::move(http));
    // The routes are set before the server starts, and the pusher starts last, so a failed start
    // leaves no thread behind and Port gives -1.
    impl.Routes(impl_);
    if (!impl.http->Start(error)) {
        impl.http.reset();
        return false;
    }
    // The thread holds a plain reference to Impl; this holds because the destructor calls Stop,
    // which joins the thread before impl_ is released.
    impl.pusher = std::thread([&impl] { impl.Push(); });
    return true;
}

int HallServer::Port() const { return impl_->http ? impl_->http->Port() : -1; }

void HallServer::Stop()
{
    Impl& impl = *impl_;
    if (impl.http)
        impl.http->Stop();
    {
        const std::lock_guard lock(impl.mutex);
        impl.stopping = true;
        impl.streams.clear();
    }
    // The mutex is released by now: the pusher must take it again to see stopping, so joining
    // under it would never end. The joinable test lets the destructor call Stop after an earlier
    // Stop.
    impl.wake.notify_all();
    if (impl.pusher.joinable())
        impl.pusher.join();
}

void HallServer::Connected()
{
    const std::lock_guard lock(impl_->mutex);
    impl_->model.Connected(NowInstant());
    impl_->Changed();
}

void HallServer::Cut(const std::string& why)
{
    const std::lock_guard lock(impl_->mutex);
    impl_->model.Cut(NowInstant(), why);
    impl_->Changed();
}

void HallServer::Message(const std::string& topic, const std::string& payload)
{
    const HallTopics& topics = impl_->settings.topics;
    const std::lock_guard lock(impl_->mutex);
    // BoothOf gives an empty ID when the topic is not of that kind, so the kinds are tried in
    // turn; a topic of none of them changes nothing and wakes nobody.
    if (std::string booth = topics.BoothOf(topic, "status"); !booth.empty())
        impl_->model.Status(booth, payload, NowInstant());
    else if (booth = topics.BoothOf(topic, "event"); !booth.empty())
        impl_->model.Event(booth, payload, NowInstant());
    else if (booth = topics.BoothOf(topic, "thumbnail"); !booth.empty())
        impl_->model.ThumbnailCame(booth, payload, NowInstant());
    else
        return;
    impl_->Changed();
}

void HallServer::PublicationRefused(const std::string& topic, const std::string& why)
{
    const std::lock_guard lock(impl_->mutex);
    // A refusal carries the topic and not the command's id, so it is put down to the last command
    // sent there. Asks for thumbnails are not entered in this map, and a refusal of one is passed
    // over.
    const auto found = impl_->lastCommandOn.find(topic);
    if (found == impl_->lastCommandOn.end())
        return;
    impl_->model.CommandRefusedByBroker(found->second, why);
    impl_->Changed();
}

std::vector<std::string> HallServer::Subscriptions(const HallTopics& topics)
{
    // The three kinds of topic that Message takes apart; a new kind needs a change in both places.
    return {topics.EveryStatus(), topics.EveryEvent(), topics.EveryThumbnail()};
}
