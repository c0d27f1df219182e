#pragma once
#include "remote/hall/HallMessage.h"
#include "control/ShowRunner.h"
#include "platform/base/Subscription.h"
#include "platform/runtime/OneShotTimer.h"
#include "remote/hall/MqttLink.h"
#include "remote/hall/MqttOptions.h"
#include "remote/hall/RecentFrames.h"
#include "remote/hall/SameIdWatch.h"
#include "remote/hall/ThumbnailPace.h"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class BoundedWorker;
class ControlPort;

// The booth's place in a hall of booths: its link to the hall's MQTT broker, over which it
//   - publishes its status (the command core's, with "online": true, the instance this run of
//     the booth is, and what troubles its place in the hall: "same_id", the instances of other
//     booths with its ID, and "hall_errors", what the broker refused it; retained) when it
//     connects, when a show starts or ends, when it opens or closes, after commands (at most
//     five times a second) and every 30 s, with the booth's clock ("time"), the frames of its
//     last 10 minutes and how many were late ("recent_frames") and, while its record of plays
//     cannot be written, why ("record_error"); the broker publishes {"online": false, "instance": …}
//     for it when the link is lost (its will) or the booth ends;
//   - publishes its events: show started, show ended, opened, closed, and for each command its
//     answer: accepted (with the command's id), or error (a refused command, with its id when it
//     had one);
//   - takes the command core's commands from its own command topic and the one of all booths:
//     each names itself ("id": a second delivery is ignored) and the time it was "sent" (one
//     sent more than 10 s ago is dropped); one with "at" is carried out at that instant, whatever
//     runs then abandoned (at most 64 wait for their instants; a stop from the hall drops them),
//     and a banner started so repeats in step (InStep.h);
//   - publishes a thumbnail of its screen (JPEG, at most 320 pixels wide and 16 KiB) on
//     PREFIX/ID/thumbnail when the hall asks on PREFIX/all/thumbnail/ask, at most every 10 s
//     (ThumbnailPace); it is encoded on a worker thread, the shows drawing on meanwhile;
//   - reads its own status topic, where another booth with its ID shows itself (SameIdWatch):
//     both stay in the hall, since each connects with a client ID of its own (the booth ID and
//     the instance);
//   - takes the commands of its groups' topics as those of its own, and names its groups in its
//     status ("groups");
//   - hands on the settings the hall pushes (retained, on the topics of all booths, of each of
//     its groups and its own), and once the broker's retained ones came after a connection, the
//     topics heard (a kept one not heard was withdrawn while the booth was away); says in its
//     status which are in effect and what of them it refused ("hall_settings"), and answers each
//     with a "settings" event under its id;
//   - publishes the records of plays (QoS 1) on its play topic, and hands on the collector's
//     acknowledgements and each coming of the collector (and each connection), when what it never
//     acknowledged is sent again.
// Each refusal of a command is one log line and an error event; each refusal by the broker (a
// subscription, a message) is one log line when it first comes, and stands in the status until
// the broker grants it again. Losing the broker stops no show: the link tries again (MqttLink)
// and each change of its state is logged once.
class HallLink : public ShowEvents {
public:
    struct Settings {
        MqttOptions mqtt;
        std::string boothId;
        std::vector<std::string> groups = {};
        // What the hall's other messages are handed to, on the GUI thread; each may be empty.
        std::function<void(const std::string& topic, const std::string& payload)> settingsReceived = {};
        std::function<void(const std::set<std::string>& heard)> settingsSettled = {};
        std::function<void(const std::string& payload)> playsAcknowledged = {};
        std::function<void()> collectorHere = {};
        // Why the record of plays cannot be written now; empty while it is written.
        std::function<std::string()> recordError = {};
    };

    HallLink(ControlPort& port, Settings settings);
    // The link ends with the booth's will published: the hall sees the booth offline.
    ~HallLink() override;
    HallLink(const HallLink&) = delete;
    HallLink& operator=(const HallLink&) = delete;

    // Reads the password and starts the link; false, with `error` in one line, when the
    // password file cannot be read or the client cannot be set up.
    bool Start(std::string& error);

    // A message of a command topic or of the booth's own status topic (GUI thread).
    void Receive(const std::string& topic, const std::string& payload);

    // The settings topics the booth takes, the weakest first: all booths', each group's in the
    // order given, its own.
    std::vector<std::string> SettingsTopics() const;
    // Publishes a record of a play (QoS 1); false when the broker is not there now.
    bool PublishPlay(const std::string& payload);
    // The hall's settings in effect (their topics) and what of them was refused, for the status.
    void SetSettingsReport(std::vector<std::string> from, std::vector<std::string> refused);
    // The "settings" event answering the hall's settings `id` from `topic`.
    void AnswerSettings(const std::string& id, const std::string& topic, const std::vector<std::string>& applied,
                        const std::vector<std::string>& refused);

    // After the last settings subscription is granted, the retained settings are taken to have
    // come within this.
    static constexpr std::chrono::milliseconds kSettingsSettle{2000};

    // ShowEvents
    void ShowStarted(const ShowRecord& show) override;
    void ShowTurned(const ShowRecord& show, int turn) override;
    void ShowEnded(const ShowRecord& show) override;

private:
    struct InStepShow {
        Instant anchor;
        std::chrono::milliseconds cycleLength;
        int turnsPerCycle;
    };

    void Connected();
    void Down(const MqttLink::Down& down);
    void Acknowledged(const MqttLink::Acknowledgement& acknowledgement);
    void OwnStatusRead(const std::string& payload);
    void SayOfSameId(const SameIdWatch::Seen& seen);
    void OpenChanged(bool open);
    void PublishStatus();
    void StatusSoon();
    void PublishEvent(nlohmann::json event);
    void Refuse(const std::string& from, const std::string& why, const std::string& id);
    void ArmAtTimer();
    void ThumbnailAsked();
    void SendThumbnail();
    void InstantCame();
    // Lets go of every command waiting for its instant, each told to the hall as an error.
    void DropWaiting(const std::string& why);

    ControlPort& port_;
    Settings settings_;
    HallTopics topics_;
    std::unique_ptr<MqttLink> link_;
    // What the link's thread posts to the GUI thread reaches this only while it lives.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    Subscription statusChanged_, openChanged_;
    OneShotTimer statusEvery_;
    OneShotTimer statusSoon_;
    OneShotTimer atTimer_;
    OneShotTimer settingsSettle_;
    int settingsAwaited_ = 0;  // settings subscriptions not yet granted on this connection
    std::set<std::string> settingsHeard_;  // settings topics heard on this connection
    std::vector<std::string> settingsFrom_, settingsRefused_;
    bool collectorOnline_ = false;
    OneShotTimer thumbnailTimer_;
    ThumbnailPace thumbnailPace_;
    std::unique_ptr<BoundedWorker> encoder_;  // the thumbnails' JPEG encoding
    RecentFrames recentFrames_;
    RecentIds ids_;
    SameIdWatch sameId_;
    // What the broker refuses this booth now, by what and topic ("subscription booth/b1/command"),
    // each in one line.
    std::map<std::string, std::string> refusals_;
    std::multimap<Instant, HallCommand> waiting_;  // commands for their instant, earliest first
    std::optional<Instant> anchorForNextShow_;
    std::optional<InStepShow> inStep_;
    bool connected_ = false;
    std::string lastDown_;  // the state last logged, so that each change is logged once
};
