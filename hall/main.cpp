// booth-hall: the hall of booths, watched and steered through its MQTT broker.
#include "app/ExitCodes.h"
#include "app/GuardedMain.h"
#include "app/HallArguments.h"
#include "app/Version.h"
#include "remote/hall/HallMessage.h"
#include "hall/HallTable.h"
#include "remote/hall/MqttLink.h"

#include <sys/random.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// How long booth-hall waits for the broker before it gives up.
constexpr auto kReachWithin = 10s;
// --json: the retained statuses come at once after subscribing; the list is complete once none
// came for this long.
constexpr auto kQuietAfterStatuses = 1s;

int Fail(int code, const std::string& error)
{
    std::fprintf(stderr, "booth-hall: %s\n", error.c_str());
    return code;
}

std::string CommandId()
{
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes)
        return "hall-" + std::to_string(getpid()) + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    std::string id = "hall-";
    static const char kHex[] = "0123456789abcdef";
    for (const unsigned char byte : bytes) {
        id += kHex[byte >> 4];
        id += kHex[byte & 15];
    }
    return id;
}

// What the link's thread tells the main thread.
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool connected = false;
    std::string down;  // the last reason the link is down
    std::map<std::string, std::string> statuses;
    std::chrono::steady_clock::time_point lastStatus = std::chrono::steady_clock::now();
    int updates = 0;
};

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
    const HallTopics topics{options->mqtt.prefix};
    std::optional<std::string> message;
    std::string commandTopic;
    if (!options->command.empty()) {
        message = HallCommandMessage(*options, CommandId(), NowInstant(), error);
        if (!message)
            return Fail(kExitBadOptions, error);
        commandTopic = options->all ? topics.AllCommands() : topics.Commands(options->booth);
    }

    MqttLink::Settings settings;
    if (!MqttLink::ParseUrl(options->mqtt.url, settings.broker, error))
        return Fail(kExitBadOptions, error);
    settings.broker.caFile = options->mqtt.caFile;
    settings.clientId = "booth-hall-" + std::to_string(getpid());
    settings.user = options->mqtt.user;
    if (!options->mqtt.passwordFile.empty() && !MqttLink::ReadPasswordFile(options->mqtt.passwordFile, settings.password, error))
        return Fail(kExitBadOptions, error);
    if (!message)
        settings.subscriptions = {topics.EveryStatus()};

    Shared shared;
    MqttLink link(settings, MqttLink::Handler{
                                [&shared] {
                                    const std::lock_guard lock(shared.mutex);
                                    shared.connected = true;
                                    shared.changed.notify_all();
                                },
                                [&shared](const MqttLink::Down& down) {
                                    const std::lock_guard lock(shared.mutex);
                                    shared.connected = false;
                                    shared.down = down.why;
                                    shared.changed.notify_all();
                                },
                                [&shared, &topics](const MqttLink::Message& received) {
                                    const std::string booth = topics.BoothOfStatus(received.topic);
                                    if (booth.empty())
                                        return;
                                    const std::lock_guard lock(shared.mutex);
                                    if (received.payload.empty())
                                        shared.statuses.erase(booth);  // a retained status cleared
                                    else
                                        shared.statuses[booth] = received.payload;
                                    shared.lastStatus = std::chrono::steady_clock::now();
                                    ++shared.updates;
                                    shared.changed.notify_all();
                                }});
    if (!link.Start(error))
        return Fail(kExitFailed, error);
    std::unique_lock lock(shared.mutex);
    if (!shared.changed.wait_for(lock, kReachWithin, [&shared] { return shared.connected; })) {
        lock.unlock();
        link.Stop(false);
        return Fail(kExitFailed, shared.down.empty() ? "the broker did not answer" : shared.down);
    }

    if (message) {
        lock.unlock();
        if (!link.Publish(commandTopic, *message, 1, false)) {
            link.Stop(false);
            return Fail(kExitFailed, "the command could not be sent: the broker went away");
        }
        link.Stop(false);
        std::printf("sent to %s: %s\n", commandTopic.c_str(), message->c_str());
        return kExitClosed;
    }
    if (options->json) {
        shared.lastStatus = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - shared.lastStatus < kQuietAfterStatuses)
            shared.changed.wait_until(lock, shared.lastStatus + kQuietAfterStatuses);
        const std::string json = HallStatusesJson(shared.statuses);
        lock.unlock();
        link.Stop(false);
        std::fputs(json.c_str(), stdout);
        return kExitClosed;
    }
    // The live table, drawn again at each status, until interrupted.
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    int shown = -1;
    for (;;) {
        shared.changed.wait(lock, [&shared, shown] { return shared.updates != shown || !shared.connected; });
        if (!shared.connected) {
            std::fprintf(stderr, "booth-hall: %s; trying again\n", shared.down.c_str());
            shared.changed.wait(lock, [&shared] { return shared.connected; });
            continue;
        }
        shown = shared.updates;
        const std::string table = HallTableText(shared.statuses);
        std::fputs(terminal ? ("\033[H\033[2J" + table).c_str() : (table + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return GuardedMain("booth-hall", [argc, argv] { return RunHall(argc, argv); });
}
