// booth-hall: the hall of booths, watched and steered through its MQTT broker.
#include "app/ExitCodes.h"
#include "app/GuardedMain.h"
#include "app/HallArguments.h"
#include "app/PlayJournal.h"
#include "app/PushedSettings.h"
#include "app/Version.h"
#include "hall/AlertLines.h"
#include "hall/CommandAnswer.h"
#include "hall/HallModel.h"
#include "hall/HallReport.h"
#include "hall/HallServer.h"
#include "hall/HallTable.h"
#include "hall/PlayCollector.h"
#include "remote/BoundedJson.h"
#include "remote/hall/HallMessage.h"
#include "remote/hall/MqttLink.h"
#include "remote/http/ControlHttpServer.h"
#include "remote/qr/QrCode.h"
#include "remote/http/ControlToken.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Acknowledgement = MqttLink::Acknowledgement;

// How long booth-hall waits for the broker, and for each of its answers, before it gives up.
constexpr auto kReachWithin = 10s;
// --json: the retained statuses come at once after subscribing; the list is complete once none
// came for this long.
constexpr auto kQuietAfterStatuses = 1s;
// A booth that is in the hall answers a command at once; one that has not within this is named.
constexpr auto kAnswerWithin = 3s;

// Returns the code it was given, so that a caller can report and leave in one statement. The line
// goes to the standard error, which keeps the standard output for tables and JSON.
int Fail(int code, const std::string& error)
{
    std::fprintf(stderr, "booth-hall: %s\n", error.c_str());
    return code;
}

// What the link's thread tells the main thread.
struct Shared {
    // Guards every field below. The link's handlers change them and notify under it; the main
    // thread waits on changed with it.
    std::mutex mutex;
    std::condition_variable changed;
    bool connected = false;
    std::string down;  // the last reason the link is down
    // By booth ID, each text as it came; an empty payload erases the booth's entry.
    std::map<std::string, std::string> statuses;
    // When the last status came; --json measures its quiet time from here.
    Clock::time_point lastStatus = Clock::now();
    // Counts status messages, so the live table sees a change even when the map keeps its size.
    int updates = 0;
    // Only added to while the link runs. An addition can move the elements, so a pointer from
    // Acknowledged must not be used once the mutex was let go.
    std::vector<Acknowledgement> acknowledgements;
    std::optional<CommandAnswer> answer;  // the named booth's, to the command sent

    // The broker's answer about `topic`, once it came (under `mutex`).
    const Acknowledgement* Acknowledged(Acknowledgement::Kind kind, const std::string& topic) const
    {
        // The first match wins, so a later answer of the same kind on the same topic is not seen.
        for (const Acknowledgement& acknowledgement : acknowledgements)
            if (acknowledgement.kind == kind && acknowledgement.topic == topic)
                return &acknowledgement;
        return nullptr;
    }
};

// Sends the command (or the settings: retained) and tells what became of it: refused by the
// broker, taken by nobody, and for a named booth its answer. The link is connected.
int SendCommand(MqttLink& link, Shared& shared, const HallOptions& options, const HallTopics& topics,
                const std::string& commandTopic, const std::string& message, bool retained)
{
    // Set by troubles that do not stop the command from being sent; it decides the exit code at
    // the end.
    bool failed = false;
    // True once the broker granted the subscription to the booth's events; without it no answer is
    // waited for below.
    bool hearing = false;
    std::unique_lock lock(shared.mutex);
    if (!options.booth.empty()) {
        // The booth's answer is heard only once the subscription to its events is granted.
        const std::string events = topics.Event(options.booth);
        // Gives a pointer, null until the answer came, so it serves both as the condition of the
        // wait and as the way to read the answer.
        const auto subscribed = [&] { return shared.Acknowledged(Acknowledgement::Kind::Subscription, events); };
        if (!shared.changed.wait_for(lock, kReachWithin, subscribed)) {
            std::fprintf(stderr, "booth-hall: the broker did not answer the subscription to %s; the booth's answer is not awaited\n",
                         events.c_str());
            // The command is still sent: only its answer goes unheard, which the exit code tells.
            failed = true;
        } else if (subscribed()->Refused()) {
            std::fprintf(stderr, "booth-hall: %s; the booth's answer cannot be heard\n", subscribed()->Text().c_str());
            failed = true;
        } else {
            hearing = true;
        }
    }
    // The link's handlers take this mutex, so it is not held over a call into the link; for the
    // same reason it is let go before each Stop below.
    lock.unlock();
    // QoS 1, because the broker acknowledges such a message and the wait below needs that
    // acknowledgement.
    if (!link.Publish(commandTopic, message, 1, retained)) {
        link.Stop(false);
        return Fail(kExitFailed, "the command could not be sent: the broker went away");
    }
    lock.lock();
    const auto taken = [&] { return shared.Acknowledged(Acknowledgement::Kind::Publication, commandTopic); };
    if (!shared.changed.wait_for(lock, kReachWithin, taken)) {
        lock.unlock();
        link.Stop(false);
        return Fail(kExitFailed, "the broker did not acknowledge the command on " + commandTopic);
    }
    // A copy, because the wait for the booth's answer lets go of the mutex and a new
    // acknowledgement may then move the one pointed to.
    const Acknowledgement acknowledgement = *taken();
    if (acknowledgement.Refused()) {
        lock.unlock();
        link.Stop(false);
        return Fail(kExitFailed, acknowledgement.Text());
    }
    // An empty message is what withdraw sends: it clears the retained settings on the topic and
    // has no text to show.
    if (message.empty())
        std::printf("withdrawn from %s\n", commandTopic.c_str());
    else
        std::printf("sent to %s: %s\n", commandTopic.c_str(), message.c_str());
    // Having no subscribers is no failure for retained settings, since the broker hands them to a
    // booth that subscribes later. For a command that is not retained it means nobody got it: a
    // failure for a named booth, and only a line on the standard error for all booths or a group.
    if (retained && acknowledgement.NoSubscribers()) {
        // Kept by the broker for the booths that come later.
        if (!options.booth.empty() && !message.empty())
            std::printf("%s: not in the hall now; the broker keeps the settings for it\n", options.booth.c_str());
    } else if (acknowledgement.NoSubscribers()) {
        // The broker delivered it to nobody: no booth there to answer.
        if (options.booth.empty()) {
            std::fprintf(stderr, "booth-hall: no booth listens on %s\n", commandTopic.c_str());
        } else {
            std::printf("%s: not in the hall (no booth listens on %s)\n", options.booth.c_str(), commandTopic.c_str());
            failed = true;
        }
    } else if (hearing && !message.empty()) {
        // The condition is tested before any waiting, so an answer that came ahead of the
        // acknowledgement is not missed.
        if (shared.changed.wait_for(lock, kAnswerWithin, [&] { return shared.answer.has_value(); })) {
            std::printf("%s: %s\n", options.booth.c_str(), shared.answer->text.c_str());
            // A booth that answers but refuses the command also makes the run fail; an earlier
            // failure stays.
            failed = failed || !shared.answer->accepted;
        } else {
            std::printf("%s: no answer within %lld s\n", options.booth.c_str(),
                        (long long)std::chrono::duration_cast<std::chrono::seconds>(kAnswerWithin).count());
            failed = true;
        }
    }
    std::fflush(stdout);
    lock.unlock();
    link.Stop(false);
    return failed ? kExitFailed : kExitClosed;
}

// booth-hall collect DIR: keeps every booth's records of plays until it is ended. Its session
// at the broker outlives it by a week, so what the booths send while it is away waits there.
constexpr auto kCollectorSession = std::chrono::hours(24 * 7);

// The link's handlers do the work: each record is given to the collector and acknowledged to its
// booth only once Take returned its key. The main thread just reports when the link comes and
// goes. It returns only when the folder cannot be opened or the link cannot be started; otherwise
// the loop at the end runs until the process is ended.
int RunCollector(const HallOptions& options, MqttLink::Settings settings)
{
    const HallTopics topics{options.mqtt.prefix};
    PlayCollector collector(options.command[1]);
    std::string error;
    // Before the link starts, so that the keys already kept are known when the first waiting
    // record arrives.
    if (!collector.Open(error))
        return Fail(kExitBadOptions, error);
    // One collector for the hall: its session is found again by this fixed ID.
    settings.clientId = "booth-hall-collector";
    // With the fixed client ID this makes the broker hold the session, and the QoS 1 messages
    // queued in it, while the collector is away.
    settings.sessionExpiry = std::chrono::duration_cast<std::chrono::seconds>(kCollectorSession);
    settings.subscriptions = {topics.EveryPlays()};
    // The broker publishes this will itself when the connection is lost without a proper goodbye.
    // It is retained, so a booth that subscribes later also learns that the collector is away.
    settings.will = MqttLink::Message{topics.Collector(), JsonText(nlohmann::json{{"online", false}}), true};
    // Guards connected, down and changes, which the link's handlers and the loop below share.
    std::mutex mutex;
    std::condition_variable changed;
    // Why the link is down; empty while it is up and before the first failure.
    std::optional<std::string> down;
    bool connected = false;
    // Counts the link's changes, so that one told before the loop below waits is still seen.
    std::uint64_t changes = 0;
    // The handlers publish through the link, which does not exist yet while they are written; they
    // reach it by this pointer, set before Start.
    MqttLink* self = nullptr;
    MqttLink link(settings, MqttLink::Handler{
                                [&] {
                                    // Said again at each connection, because the will may have
                                    // replaced the retained value since the last one.
                                    self->Publish(topics.Collector(), JsonText(nlohmann::json{{"online", true}}), 1, true);
                                    const std::lock_guard lock(mutex);
                                    connected = true;
                                    down.reset();
                                    ++changes;
                                    changed.notify_all();
                                },
                                [&](const MqttLink::Down& why) {
                                    const std::lock_guard lock(mutex);
                                    connected = false;
                                    down = why.why;
                                    ++changes;
                                    changed.notify_all();
                                },
                                [&](const MqttLink::Message& received) {
                                    // An empty name means that the topic is not a booth's play
                                    // topic.
                                    const std::string booth = topics.BoothOf(received.topic, "play");
                                    if (booth.empty())
                                        return;
                                    std::string why;
                                    // Nothing is acknowledged for a record that was refused or
                                    // could not be written; it is named on the standard error and
                                    // the collector goes on.
                                    const std::optional<std::string> key = collector.Take(booth, received.payload, why);
                                    if (!key) {
                                        std::fprintf(stderr, "booth-hall: a record from %s is not kept: %s\n", booth.c_str(),
                                                     why.c_str());
                                        return;
                                    }
                                    // Sent for a record kept earlier too: the booth may have
                                    // missed the first acknowledgement. It is not retained, being
                                    // news for that moment only.
                                    self->Publish(topics.PlayAcks(booth), JsonText(nlohmann::json{{"keys", nlohmann::json::array({*key})}}), 1, false);
                                },
                                [](const Acknowledgement& acknowledgement) {
                                    if (acknowledgement.Refused())
                                        std::fprintf(stderr, "booth-hall: %s\n", acknowledgement.Text().c_str());
                                }});
    // Must stand before Start, after which the handlers may run and use it.
    self = &link;
    if (!link.Start(error))
        return Fail(kExitFailed, error);
    std::fprintf(stderr, "booth-hall: collecting the hall's records of plays in %s\n", collector.Folder().c_str());
    std::unique_lock lock(mutex);
    // Whether the present connection was already reported, so that reaching the broker is told
    // once for each.
    bool said = false;
    for (std::uint64_t seen = 0;;) {
        // Comparing counts survives a change made before the wait began. If the link went down and
        // up again between two looks, only the last state is told.
        changed.wait(lock, [&] { return changes != seen; });
        seen = changes;
        if (connected && !said)
            std::fprintf(stderr, "booth-hall: the collector is at the broker\n");
        else if (down)
            std::fprintf(stderr, "booth-hall: %s; trying again\n", down->c_str());
        // After a loss this goes back to false, and the next connection is reported again.
        said = connected;
    }
}

// Needs no broker: it reads from the path named in the command and prints the result. The third
// word of the command is optional and passed on as an empty string when it is not there.
int RunReport(const HallOptions& options)
{
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::string error;
    const std::string text = HallReport(options.command[1], options.command.size() > 2 ? options.command[2] : std::string(),
                                        now, options.json, error);
    // A failure is told by the error text, not by an empty report.
    if (!error.empty())
        return Fail(kExitBadOptions, error);
    std::fputs(text.c_str(), stdout);
    return kExitClosed;
}

// Settings of the link that every way of running booth-hall shares.
std::optional<MqttLink::Settings> LinkSettings(const HallOptions& options, std::string& error)
{
    // Filled step by step; the first part that cannot be read ends it with nothing and the reason
    // in error. The caller adds its own subscriptions.
    MqttLink::Settings settings;
    if (!MqttLink::ParseUrl(options.mqtt.url, settings.broker, error))
        return std::nullopt;
    settings.broker.caFile = options.mqtt.caFile;
    // Its own on every run and every machine: one booth-hall never puts off another.
    settings.clientId = "booth-hall-" + HallRandomHex(6);
    settings.user = options.mqtt.user;
    // A password file is read only when one is named; otherwise the password stays as the settings
    // had it.
    if (!options.mqtt.passwordFile.empty() && !MqttLink::ReadPasswordFile(options.mqtt.passwordFile, settings.password, error))
        return std::nullopt;
    return settings;
}

// Waits for SIGINT or SIGTERM; the link is stopped after.
void WaitForStop()
{
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    int signal = 0;
    // Works only because Serve blocked both signals beforehand. One that came before this call
    // stays pending and is taken at once.
    sigwait(&stops, &signal);
}

// booth-hall --serve: the hall's page, fed from the broker, until SIGINT or SIGTERM.
int Serve(const HallOptions& options)
{
    const std::string tokenFile = options.serveTokenFile.empty() ? ControlToken::DefaultHallPath() : options.serveTokenFile;
    std::string error;
    // Only prints the page's addresses and leaves: no server and no link are started. The token is
    // made here if the file has none yet, and the server later reads the same file.
    if (options.serveUrl) {
        const std::optional<std::string> token = ControlToken::LoadOrCreate(tokenFile, error);
        if (!token)
            return Fail(kExitBadOptions, error);
        ControlHttpServer::Settings page;
        page.listen = options.serve;
        const std::vector<std::string> urls = ControlHttpServer::PageUrls(page, *token);
        if (urls.empty())
            return Fail(kExitBadOptions, "--serve takes ADDR:PORT with an IP address, not \"" + options.serve + "\"");
        // One line for each address, each followed by its own QR code when that was asked for.
        for (const std::string& url : urls) {
            std::printf("%s\n", url.c_str());
            if (options.serveQr) {
                // On the terminal, for a phone's camera.
                const std::optional<std::string> code = TerminalQr(url, isatty(STDOUT_FILENO), error);
                if (!code)
                    return Fail(kExitBadOptions, error);
                std::fputs(code->c_str(), stdout);
            }
        }
        return kExitClosed;
    }
    std::optional<MqttLink::Settings> settings = LinkSettings(options, error);
    if (!settings)
        return Fail(kExitBadOptions, error);
    const HallTopics topics{options.mqtt.prefix};
    settings->subscriptions = HallServer::Subscriptions(topics);
    // SIGINT and SIGTERM are waited for, never delivered: the threads started below inherit
    // the mask.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    // Must come before the server and the link start their threads. A thread without this mask
    // could be given the signal, whose default action ends the process before the link and the
    // server are stopped.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    // The server is built before the link, and its publish function may run on any thread. While
    // this is null, that function answers false, as it does for a link that is down.
    std::atomic<MqttLink*> linkNow{nullptr};
    // Every line goes to the standard error, warnings and news alike.
    const auto say = [](bool, const std::string& line) { std::fprintf(stderr, "booth-hall: %s\n", line.c_str()); };
    // Declared before the link, so it is destroyed after it: the link's handlers call into the
    // server.
    HallServer server(HallServer::Settings{
        options.serve, tokenFile, options.serveAllowHosts, topics,
        [&linkNow](const std::string& topic, const std::string& payload, int qos) {
            MqttLink* link = linkNow.load();
            return link && link->Publish(topic, payload, qos, false);
        },
        say});
    // The last reason reported; only the link's handlers touch it.
    std::string lastDown;
    MqttLink link(*settings, MqttLink::Handler{
                                 [&] {
                                     say(false, "reached the broker at " + options.mqtt.url);
                                     lastDown.clear();
                                     server.Connected();
                                 },
                                 [&](const MqttLink::Down& down) {
                                     // A link that keeps failing for the same reason is reported
                                     // once, not at each try. Reaching the broker clears the
                                     // reason, so the same one is reported again after the next
                                     // loss. The server is told each time.
                                     if (down.why != lastDown)
                                         say(true, down.why + "; the page says the hall is cut off; trying again");
                                     lastDown = down.why;
                                     server.Cut(down.why);
                                 },
                                 [&](const MqttLink::Message& message) { server.Message(message.topic, message.payload); },
                                 [&](const Acknowledgement& acknowledgement) {
                                     if (!acknowledgement.Refused())
                                         return;
                                     say(true, acknowledgement.Text());
                                     // Only a refused publication can belong to a command sent
                                     // from the page; a refused subscription is just reported.
                                     if (acknowledgement.kind == Acknowledgement::Kind::Publication)
                                         server.PublicationRefused(acknowledgement.topic, acknowledgement.Text());
                                 }});
    // The address is bound before the broker is tried, so a bad address or token file ends the run
    // without a connection.
    if (!server.Start(error))
        return Fail(kExitBadOptions, error);
    // From here the page can publish. The link is not started yet, but the pointer is in place
    // before its first handler can run.
    linkNow = &link;
    if (!link.Start(error)) {
        // The same order as at the end of the run: the pointer is cleared before the server stops.
        linkNow = nullptr;
        server.Stop();
        return Fail(kExitFailed, error);
    }
    // Split at the last colon, because an IPv6 address holds colons of its own: [V6ADDR]:PORT
    // gives [V6ADDR]. The port is asked of the server.
    const std::string host = options.serve.substr(0, options.serve.rfind(':'));
    // Never the token: what is written here may be kept where others read it.
    say(false, "hall page on http://" + host + ":" + std::to_string(server.Port()) +
                   "/ (its address with the token: booth-hall --serve " + options.serve + " --serve-url)");
    WaitForStop();
    say(false, "asked to stop; the hall page ends");
    // The order matters: first new publications find no link, then the link stops bringing
    // messages to the server, and the server ends last.
    linkNow = nullptr;
    link.Stop(false);
    server.Stop();
    return kExitClosed;
}

// booth-hall alerts: a JSON line as each alert is raised and cleared, until SIGINT or SIGTERM.
int Alerts(const HallOptions& options)
{
    std::string error;
    std::optional<MqttLink::Settings> settings = LinkSettings(options, error);
    if (!settings)
        return Fail(kExitBadOptions, error);
    const HallTopics topics{options.mqtt.prefix};
    // Both are needed: the model is fed from the statuses and from the events.
    settings->subscriptions = {topics.EveryStatus(), topics.EveryEvent()};
    // Guards the model and the three values below it, which the handlers write and the loop reads.
    std::mutex mutex;
    std::condition_variable changed;
    HallModel model;
    // The reason given for the cut until the link reports one of its own.
    std::string cutWhy = "connecting";
    // news wakes the loop early; failed ends it.
    bool news = false, failed = false;
    // Every handler makes its change through this, so the change, the flag and the wake-up happen
    // under one lock and the loop never sees half of them.
    const auto note = [&](auto change) {
        const std::lock_guard lock(mutex);
        change();
        news = true;
        changed.notify_all();
    };
    MqttLink link(*settings, MqttLink::Handler{
                                 [&] { note([&] { model.Connected(NowInstant()); }); },
                                 [&](const MqttLink::Down& down) {
                                     note([&] {
                                         cutWhy = down.why;
                                         model.Cut(NowInstant(), down.why);
                                     });
                                 },
                                 [&](const MqttLink::Message& message) {
                                     note([&] {
                                         // BoothOf gives an empty name for a topic of another
                                         // kind, so each message goes to the status or the event
                                         // branch, or to neither.
                                         if (const std::string booth = topics.BoothOf(message.topic, "status"); !booth.empty())
                                             model.Status(booth, message.payload, NowInstant());
                                         else if (const std::string from = topics.BoothOf(message.topic, "event"); !from.empty())
                                             model.Event(from, message.payload, NowInstant());
                                     });
                                 },
                                 [&](const Acknowledgement& acknowledgement) {
                                     // A refusal ends the run instead of being passed over:
                                     // without its subscriptions the command would stay silent as
                                     // if the hall had no alerts.
                                     if (acknowledgement.Refused())
                                         note([&] {
                                             std::fprintf(stderr, "booth-hall: %s\n", acknowledgement.Text().c_str());
                                             failed = true;
                                         });
                                 }});
    if (!link.Start(error))
        return Fail(kExitFailed, error);
    // Lives as long as the loop, which asks it at each round for what changed.
    AlertLines lines;
    std::unique_lock lock(mutex);
    // A hall reached at last says nothing of its cut before.
    changed.wait_for(lock, kReachWithin, [&] { return model.IsConnected() || failed; });
    while (!failed) {
        // Wakes at news or after a second at the latest, so that the model's Tick is given the
        // time even when no message comes.
        changed.wait_for(lock, std::chrono::seconds(1), [&] { return news || failed; });
        // Cleared under the same lock that the handlers set it under, before the model is read, so
        // no change is lost: one made later sets it again.
        news = false;
        const Instant now = NowInstant();
        model.Tick(now);
        for (const std::string& line : lines.Changes(model.Alerts(), model.IsConnected(), cutWhy, now))
            std::printf("%s\n", line.c_str());
        // Output to a pipe is buffered in blocks; without the flush a program reading it would get
        // an alert much later.
        std::fflush(stdout);
    }
    // Let go before Stop, because the handlers take this mutex.
    lock.unlock();
    link.Stop(false);
    return kExitFailed;
}

// Reads the arguments and picks the way to run. Help, version and report need no broker and leave
// first; the page and the alerts make links of their own. What remains shares the link settings
// below: collecting, sending one command or settings, and, with no command at all, watching the
// statuses as a table or as JSON.
int RunHall(int argc, char** argv)
{
    std::string error;
    const std::optional<HallOptions> options = ParseHallArguments(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options)
        return Fail(kExitBadOptions, error);
    if (options->help) {
        std::fputs(HallUsage().c_str(), stdout);
        return kExitClosed;
    }
    if (options->version) {
        std::printf("booth-hall %s\n", kBoothVersion);
        return kExitClosed;
    }
    // Empty when no command was given, which means watching.
    const std::string verb = options->command.empty() ? std::string() : options->command[0];
    if (verb == "report")
        return RunReport(*options);
    if (!options->serve.empty())
        return Serve(*options);
    // Only the bare word: with further words it is not taken here.
    if (options->command == std::vector<std::string>{"alerts"})
        return Alerts(*options);
    const HallTopics topics{options->mqtt.prefix};
    // Goes out in the message and is looked for in the answer, so that a booth's answer to someone
    // else's command is not taken for this one's.
    const std::string commandId = "hall-" + HallRandomHex(8);
    // Three states: nothing while watching or collecting, an empty text for a withdrawal, and
    // otherwise the text to send. The tests below ask whether there is a message, not whether it
    // is empty.
    std::optional<std::string> message;
    std::string commandTopic;
    // Settings and their withdrawal go to topics of their own and are sent retained; commands are
    // not.
    const bool settingsPushed = verb == "settings" || verb == "withdraw";
    if (settingsPushed) {
        // An empty retained message withdraws what the topic held.
        message = verb == "withdraw" ? std::optional<std::string>(std::string())
                                     : PushedSettingsMessage(options->command[1], commandId, NowInstant(), error);
        // A file or command that cannot be used ends the run here, before the broker is tried.
        if (!message)
            return Fail(kExitBadOptions, error);
        // All booths come before a group, and a group before a single booth.
        commandTopic = options->all              ? topics.AllSettings()
                       : !options->group.empty() ? topics.GroupSettings(options->group)
                                                 : topics.Settings(options->booth);
    } else if (!options->command.empty() && verb != "collect") {
        // The other words are a command for booths; collect is left out because it runs here and
        // sends no command.
        message = HallCommandMessage(*options, commandId, NowInstant(), error);
        if (!message)
            return Fail(kExitBadOptions, error);
        commandTopic = options->all              ? topics.AllCommands()
                       : !options->group.empty() ? topics.GroupCommands(options->group)
                                                 : topics.Commands(options->booth);
    }

    MqttLink::Settings settings;
    if (!MqttLink::ParseUrl(options->mqtt.url, settings.broker, error))
        return Fail(kExitBadOptions, error);
    settings.broker.caFile = options->mqtt.caFile;
    // Its own on every run and every machine: one booth-hall never puts off another.
    settings.clientId = "booth-hall-" + HallRandomHex(6);
    settings.user = options->mqtt.user;
    if (!options->mqtt.passwordFile.empty() && !MqttLink::ReadPasswordFile(options->mqtt.passwordFile, settings.password, error))
        return Fail(kExitBadOptions, error);
    // Takes the settings over and puts its own fixed client ID in place of the random one.
    if (verb == "collect")
        return RunCollector(*options, std::move(settings));
    // Watching reads every status, and a message to one booth reads that booth's events for its
    // answer. For all booths or a group nothing is subscribed, as no answers are awaited.
    if (!message)
        settings.subscriptions = {topics.EveryStatus()};
    else if (!options->booth.empty())
        settings.subscriptions = {topics.Event(options->booth)};
    const std::string answerTopic = options->booth.empty() ? std::string() : topics.Event(options->booth);

    // Declared before the link, so it outlives the handlers that write to it.
    Shared shared;
    // Each handler changes the shared state through this, under the lock, and wakes the main
    // thread.
    const auto note = [&shared](auto change) {
        const std::lock_guard lock(shared.mutex);
        change();
        shared.changed.notify_all();
    };
    MqttLink link(settings, MqttLink::Handler{
                                [&] { note([&] { shared.connected = true; }); },
                                [&](const MqttLink::Down& down) {
                                    note([&] {
                                        shared.connected = false;
                                        shared.down = down.why;
                                    });
                                },
                                [&](const MqttLink::Message& received) {
                                    // The same handler serves both uses: with a message to send,
                                    // only the booth's events matter; without one, only statuses.
                                    if (message) {
                                        if (received.topic != answerTopic)
                                            return;
                                        // Other events of the booth, and answers to other
                                        // commands, give nothing here and are passed over.
                                        if (std::optional<CommandAnswer> answer = ReadCommandAnswer(received.payload, commandId))
                                            note([&] { shared.answer = std::move(answer); });
                                        return;
                                    }
                                    const std::string booth = topics.BoothOfStatus(received.topic);
                                    if (booth.empty())
                                        return;
                                    note([&] {
                                        if (received.payload.empty())
                                            shared.statuses.erase(booth);  // a retained status cleared
                                        else
                                            shared.statuses[booth] = received.payload;
                                        // Set for a cleared status too: it is also a sign that the
                                        // broker is still sending.
                                        shared.lastStatus = Clock::now();
                                        ++shared.updates;
                                    });
                                },
                                [&](const Acknowledgement& acknowledgement) {
                                    note([&] { shared.acknowledgements.push_back(acknowledgement); });
                                }});
    if (!link.Start(error))
        return Fail(kExitFailed, error);
    std::unique_lock lock(shared.mutex);
    // The link may fail and try again within this time; only being connected ends the wait early.
    if (!shared.changed.wait_for(lock, kReachWithin, [&shared] { return shared.connected; })) {
        // Copied while the lock is held, since a handler may still write it until the link has
        // stopped.
        const std::string down = shared.down;
        lock.unlock();
        link.Stop(false);
        return Fail(kExitFailed, down.empty() ? "the broker did not answer" : down);
    }
    if (message) {
        // SendCommand takes the mutex itself, and locking it twice on one thread is not allowed.
        lock.unlock();
        return SendCommand(link, shared, *options, topics, commandTopic, *message, settingsPushed);
    }

    // Watching: nothing to show unless the broker lets booth-hall read the statuses.
    const auto subscribed = [&] { return shared.Acknowledged(Acknowledgement::Kind::Subscription, topics.EveryStatus()); };
    // After a wait that succeeded, subscribed is not null, so Refused is asked only of an answer
    // that is there.
    if (!shared.changed.wait_for(lock, kReachWithin, subscribed) || subscribed()->Refused()) {
        // Still null here means that the time ran out; otherwise the broker refused and its own
        // text is shown.
        const std::string why =
            subscribed() ? subscribed()->Text() : "the broker did not answer the subscription to " + topics.EveryStatus();
        lock.unlock();
        link.Stop(false);
        return Fail(kExitFailed, why);
    }
    if (options->json) {
        // Counted afresh from the granted subscription, not from the start of the program;
        // otherwise a slow connection would use up the quiet time before any status could come.
        shared.lastStatus = Clock::now();
        // Each status moves the end on: with statuses at 0.2 s and 0.7 s the list is written at
        // 1.7 s. With none it is an empty array after 1 s. Other wake-ups just wait on.
        while (Clock::now() - shared.lastStatus < kQuietAfterStatuses)
            shared.changed.wait_until(lock, shared.lastStatus + kQuietAfterStatuses);
        const std::string json = HallStatusesJson(shared.statuses);
        lock.unlock();
        link.Stop(false);
        std::fputs(json.c_str(), stdout);
        return kExitClosed;
    }
    // The live table, drawn again at each status, until interrupted.
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    // No count of updates equals -1, so the first table is drawn at once, with just its headings
    // if no status has come.
    int shown = -1;
    for (;;) {
        // Also wakes when the link goes down, so that the loss is told while no status arrives.
        shared.changed.wait(lock, [&shared, shown] { return shared.updates != shown || !shared.connected; });
        if (!shared.connected) {
            std::fprintf(stderr, "booth-hall: %s; trying again\n", shared.down.c_str());
            // Waits until the link is back, so a loss is told once. The table is then drawn again
            // at the next status.
            shared.changed.wait(lock, [&shared] { return shared.connected; });
            continue;
        }
        // Several statuses that came since the last drawing are covered by one table.
        shown = shared.updates;
        const std::string table = HallTableText(shared.statuses);
        // On a terminal the cursor goes to the top left and the screen is cleared, so the table
        // stays in place. In a file or a pipe the tables follow one another, split by an empty
        // line.
        std::fputs(terminal ? ("\033[H\033[2J" + table).c_str() : (table + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return GuardedMain("booth-hall", [argc, argv] { return RunHall(argc, argv); });
}
