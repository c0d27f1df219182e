/*
 * Joins the booth to a hall over MQTT: received messages become commands for the control port, and
 * statuses, events, play records and thumbnails go out. The link's callbacks are posted to the GUI
 * thread before they touch a member; the encoder's job works elsewhere, on its own copy of the
 * pixels. A command is read, checked for a repeated ID and judged by its time, then submitted at
 * once or kept in waiting_, ordered by instant, until the timer comes. Start must have made the
 * link and Connected must have run before anything is published; until then publishing is skipped.
 */
#include "remote/hall/HallLink.h"

#include "control/ControlPort.h"
#include "platform/base/DisplayRefresh.h"
#include "platform/base/Log.h"
#include "platform/forms/SnapshotThumbnail.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/GuiThreadCall.h"
#include "remote/BoundedJson.h"
#include "remote/BoundedWorker.h"
#include "remote/ControlJson.h"
#include "remote/JsonFields.h"
#include "remote/hall/InStep.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using Json = nlohmann::json;

namespace {

// Counted from the last status, whatever caused it, as each PublishStatus starts the wait over.
constexpr std::chrono::seconds kStatusEvery{30};
// Statuses after commands come at most this often: a burst of commands is answered once.
constexpr std::chrono::milliseconds kStatusAfterCommands{200};
// Commands waiting for their instants, at most.
constexpr std::size_t kWaitingLimit = 64;
// A cycle that overran its instant by less than a refresh starts at once.
constexpr std::chrono::milliseconds kCycleGrace{static_cast<long long>(kRefreshMs)};
// A thumbnail: a phone shows a card 320 CSS pixels wide at most; 500 booths' pictures every
// 10 s stay under a megabyte a second through the broker.
constexpr int kThumbnailWidth = 320;
// 500 booths sending 16384 bytes every 10 s make 819200 bytes a second, which is the bound named
// above.
constexpr std::size_t kThumbnailBytes = 16 * 1024;
// A record error in the status, at most (bytes).
constexpr std::size_t kRecordErrorShown = 200;

// The kind is part of the key because one topic can be refused for subscribing and for publishing
// separately; accepting the one must not clear the other.
std::string RefusalKey(const MqttLink::Acknowledgement& acknowledgement)
{
    return (acknowledgement.kind == MqttLink::Acknowledgement::Kind::Subscription ? "subscription " : "message ") +
           acknowledgement.topic;
}

}  // namespace

// The port is listened to from here on, before Start; changes that come that early only arm timers
// or end in publish methods that return without a link.
HallLink::HallLink(ControlPort& port, Settings settings)
    : port_(port),
      settings_(std::move(settings)),
      topics_{settings_.mqtt.prefix},
      statusEvery_([this] { PublishStatus(); }),
      statusSoon_([this] { PublishStatus(); }),
      atTimer_([this] { InstantCame(); }),
      settingsSettle_([this] {
          if (settings_.settingsSettled)
              settings_.settingsSettled(settingsHeard_);
      }),
      thumbnailTimer_([this] { SendThumbnail(); }),
      encoder_(std::make_unique<BoundedWorker>(1)),
      sameId_(HallRandomHex(8))
{
    statusChanged_ = port_.OnStatusChanged([this] { StatusSoon(); });
    openChanged_ = port_.OnOpenChanged([this](bool open) { OpenChanged(open); });
}

HallLink::~HallLink()
{
    *alive_ = false;
    // The encoder's last job publishes through the link: it ends first.
    encoder_.reset();
    // There is no link when Start was not called, or returned before making one.
    if (link_)
        link_->Stop(true);
}

bool HallLink::Start(std::string& error)
{
    MqttLink::Settings link;
    if (!MqttLink::ParseUrl(settings_.mqtt.url, link.broker, error))
        return false;
    // Set after ParseUrl, which fills the same broker record, so that parsing cannot overwrite it.
    link.broker.caFile = settings_.mqtt.caFile;
    // One client ID holds one connection: each run of a booth has its own, so that a second
    // booth with this ID never puts this one off.
    link.clientId = "booth-" + settings_.boothId + "-" + sameId_.Instance();
    link.user = settings_.mqtt.user;
    if (!settings_.mqtt.passwordFile.empty() && !MqttLink::ReadPasswordFile(settings_.mqtt.passwordFile, link.password, error))
        return false;
    // The broker itself publishes this will when the connection breaks without a proper goodbye,
    // so the status topic then says offline. The instance tells which run of a booth went, should
    // two share the ID.
    link.will = MqttLink::Message{topics_.Status(settings_.boothId),
                                  JsonText(Json{{"online", false}, {"instance", sameId_.Instance()}}), true};
    // The booth also listens to the status topic it publishes on, since another booth with the
    // same ID shows itself there.
    link.subscriptions = {topics_.Commands(settings_.boothId), topics_.AllCommands(), topics_.Status(settings_.boothId)};
    for (const std::string& group : settings_.groups)
        link.subscriptions.push_back(topics_.GroupCommands(group));
    for (const std::string& topic : SettingsTopics())
        link.subscriptions.push_back(topic);
    link.subscriptions.push_back(topics_.PlayAcks(settings_.boothId));
    link.subscriptions.push_back(topics_.Collector());
    link.subscriptions.push_back(topics_.ThumbnailAsk());
    // Each handler posts to the GUI thread and looks at `alive` only there. A posted call can
    // still be waiting when this object is destroyed; the shared flag outlives the object and is
    // false by then, so the call does nothing.
    const std::shared_ptr<bool> alive = alive_;
    link_ = std::make_unique<MqttLink>(
        std::move(link),
        MqttLink::Handler{
            [this, alive] {
                PostToGuiThread([this, alive] {
                    if (*alive)
                        Connected();
                });
            },
            [this, alive](const MqttLink::Down& down) {
                PostToGuiThread([this, alive, down] {
                    if (*alive)
                        Down(down);
                });
            },
            [this, alive](const MqttLink::Message& message) {
                PostToGuiThread([this, alive, message] {
                    if (*alive)
                        Receive(message.topic, message.payload);
                });
            },
            [this, alive](const MqttLink::Acknowledgement& acknowledgement) {
                PostToGuiThread([this, alive, acknowledgement] {
                    if (*alive)
                        Acknowledged(acknowledgement);
                });
            }});
    if (!link_->Start(error))
        return false;
    LogInfo(LogTopic::Hall, "joining the hall at " + settings_.mqtt.url + " as booth \"" + settings_.boothId + "\"");
    return true;
}

void HallLink::Connected()
{
    connected_ = true;
    lastDown_.clear();
    LogInfo(LogTopic::Hall, "joined the hall at " + settings_.mqtt.url);
    // Each connection starts the round of settings over: Receive notes the topics heard, and
    // Acknowledged counts down the subscriptions awaited. With two groups that is 1 + 2 + 1 = 4.
    settingsHeard_.clear();
    settingsSettle_.Stop();
    settingsAwaited_ = int(SettingsTopics().size());
    // The records go again now; the collector's retained state then starts them again only
    // when it says the collector was away.
    collectorOnline_ = true;
    PublishStatus();
    if (settings_.collectorHere)
        settings_.collectorHere();
}

// Start subscribes to this list, Connected counts it, and Acknowledged and Receive recognise
// settings topics by it; a topic added here is therefore known to all of them.
std::vector<std::string> HallLink::SettingsTopics() const
{
    std::vector<std::string> topics{topics_.AllSettings()};
    for (const std::string& group : settings_.groups)
        topics.push_back(topics_.GroupSettings(group));
    topics.push_back(topics_.Settings(settings_.boothId));
    return topics;
}

// False means the record was not handed to the link; nothing is kept here for a later try.
bool HallLink::PublishPlay(const std::string& payload)
{
    return link_ && connected_ && link_->Publish(topics_.Plays(settings_.boothId), payload, 1, false);
}

void HallLink::SetSettingsReport(std::vector<std::string> from, std::vector<std::string> refused)
{
    // Kept in members because each later status repeats the report, not just the next one.
    settingsFrom_ = std::move(from);
    settingsRefused_ = std::move(refused);
    StatusSoon();
}

void HallLink::AnswerSettings(const std::string& id, const std::string& topic, const std::vector<std::string>& applied,
                              const std::vector<std::string>& refused)
{
    Json event{{"event", "settings"}, {"topic", topic}, {"applied", applied}, {"refused", refused}};
    if (!id.empty())
        event["id"] = id;
    PublishEvent(event);
}

void HallLink::Down(const MqttLink::Down& down)
{
    // Read before it is cleared: the loss of a live connection is logged even if its reason equals
    // the last one, while failed retries for that same reason stay quiet.
    const bool wasConnected = connected_;
    connected_ = false;
    // Each change once: the same failure again and again while the broker is away is one line.
    if (down.why == lastDown_ && !wasConnected)
        return;
    lastDown_ = down.why;
    if (down.refused)
        LogWarning(LogTopic::Hall, down.why + " (booth \"" + settings_.boothId + "\", user \"" + settings_.mqtt.user +
                                       "\": check the user name and password file); showing on, trying again");
    else
        LogWarning(LogTopic::Hall, (wasConnected ? "lost the hall's broker: " : "") + down.why +
                                       "; showing on, trying again with growing waits (at most 30 s)");
}

void HallLink::Acknowledged(const MqttLink::Acknowledgement& acknowledgement)
{
    if (acknowledgement.kind == MqttLink::Acknowledgement::Kind::Subscription && settingsAwaited_ > 0) {
        const std::vector<std::string> topics = SettingsTopics();
        // The lookup stands before the decrement, so acknowledgements of command topics leave the
        // count alone. When the count reaches 0 on an accepted subscription, the timer gives
        // settings time to arrive before settingsSettled is told which topics were heard.
        if (std::find(topics.begin(), topics.end(), acknowledgement.topic) != topics.end() && --settingsAwaited_ == 0 &&
            !acknowledgement.Refused())
            settingsSettle_.StartIn(kSettingsSettle);
    }
    const std::string key = RefusalKey(acknowledgement);
    if (!acknowledgement.Refused()) {
        // erase returns how many entries went: 1 only if this topic had been refused before.
        // Ordinary acceptances thus cause neither a log line nor a status.
        if (refusals_.erase(key) > 0) {
            LogInfo(LogTopic::Hall, acknowledgement.Text());
            StatusSoon();
        }
        return;
    }
    // A refusal already known is neither logged nor published again until an acceptance removes
    // it.
    if (refusals_.contains(key))
        return;
    refusals_[key] = acknowledgement.Text();
    LogWarning(LogTopic::Hall, acknowledgement.Text() + " (booth \"" + settings_.boothId + "\", user \"" + settings_.mqtt.user +
                                   "\": check the broker's access list for it)");
    StatusSoon();
}

void HallLink::OwnStatusRead(const std::string& payload)
{
    const SameIdWatch::Seen seen = sameId_.StatusRead(payload, NowInstant());
    SayOfSameId(seen);
    // Asked for through StatusSoon and not published directly, so that several messages read in a
    // row lead to one status.
    if (seen.republish)
        StatusSoon();
}

void HallLink::SayOfSameId(const SameIdWatch::Seen& seen)
{
    if (seen.change == SameIdWatch::Seen::Change::Found)
        LogWarning(LogTopic::Hall, "another booth has the ID \"" + settings_.boothId + "\" (its instance " + seen.other +
                                       ", this one's " + sameId_.Instance() +
                                       "); both stay in the hall, but commands to the ID reach both: give each its own --booth-id");
    else if (seen.change == SameIdWatch::Seen::Change::Gone)
        LogInfo(LogTopic::Hall, "the other booth with the ID \"" + settings_.boothId + "\" (instance " + seen.other + ") is gone");
}

void HallLink::OpenChanged(bool open)
{
    PublishEvent(Json{{"event", open ? "opened" : "closed"}});
    PublishStatus();
}

void HallLink::StatusSoon()
{
    // A running timer is not started again: the first request fixes the moment, and a steady
    // stream of changes cannot keep pushing the status back. Requests at 0, 50 and 150 ms give one
    // status at about 200 ms.
    if (!statusSoon_.Active())
        statusSoon_.StartIn(kStatusAfterCommands);
}

void HallLink::PublishStatus()
{
    // This status covers the one that may be waiting in statusSoon_. Both timers are handled
    // before the connection check, so the 30 s round goes on while the broker is away.
    statusSoon_.Stop();
    statusEvery_.StartIn(kStatusEvery);
    if (!link_ || !connected_)
        return;
    for (const SameIdWatch::Seen& gone : sameId_.Check(NowInstant()))
        SayOfSameId(gone);
    Json status = StatusJson(port_.Status());
    status["online"] = true;
    status["instance"] = sameId_.Instance();
    status["time"] = IsoInstantText(NowInstant());
    const RecentFrames::Share recent =
        recentFrames_.Sample(NowInstant(), long(status["frames"].value("presented", 0L)), long(status["frames"].value("late", 0L)));
    status["recent_frames"] = Json{{"presented", recent.presented}, {"late", recent.late}, {"seconds", recent.seconds}};
    if (settings_.recordError)
        if (std::string record = settings_.recordError(); !record.empty())
            status["record_error"] = record.size() > kRecordErrorShown ? record.substr(0, kRecordErrorShown) : record;
    // From here on, fields that report trouble or settings are added only when they have content;
    // a reader has to take a missing same_id, hall_settings or hall_errors as nothing to report.
    if (const std::vector<std::string> others = sameId_.Others(); !others.empty())
        status["same_id"] = others;
    status["groups"] = settings_.groups;
    if (!settingsFrom_.empty() || !settingsRefused_.empty())
        status["hall_settings"] = Json{{"from", settingsFrom_}, {"refused", settingsRefused_}};
    if (!refusals_.empty()) {
        Json errors = Json::array();
        for (const auto& [key, text] : refusals_)
            errors.push_back(text);
        status["hall_errors"] = errors;
    }
    // Published as retained, so a subscriber that comes later gets the last status at once. The
    // will goes to the same topic and so takes its place.
    link_->Publish(topics_.Status(settings_.boothId), JsonText(status), 1, true);
}

// Taken by value because the booth and the time are added to it. An event that happens while the
// broker is away is dropped, not queued; the status sent by Connected then tells the present
// state.
void HallLink::PublishEvent(Json event)
{
    if (!link_ || !connected_)
        return;
    event["booth"] = settings_.boothId;
    event["time"] = IsoInstantText(NowInstant());
    link_->Publish(topics_.Event(settings_.boothId), JsonText(event), 1, false);
}

// For commands turned away before the port sees them, which is why it writes the log line as well
// as the event.
void HallLink::Refuse(const std::string& from, const std::string& why, const std::string& id)
{
    LogWarning(LogTopic::Hall, "command on " + from + (id.empty() ? std::string() : " (id " + id + ")") + " refused: " + why);
    Json event{{"event", "error"}, {"error", why}};
    if (!id.empty())
        event["id"] = id;
    PublishEvent(event);
}

// Statuses, settings, play acknowledgements, the collector's state and asks for thumbnails are
// each recognised by topic and return early. What remains came on one of the command topics: the
// booth's, a group's or the one for all.
void HallLink::Receive(const std::string& topic, const std::string& payload)
{
    if (topic == topics_.Status(settings_.boothId)) {
        OwnStatusRead(payload);
        return;
    }
    if (const std::vector<std::string> settingsTopics = SettingsTopics();
        std::find(settingsTopics.begin(), settingsTopics.end(), topic) != settingsTopics.end()) {
        settingsHeard_.insert(topic);
        if (settings_.settingsReceived)
            settings_.settingsReceived(topic, payload);
        return;
    }
    if (topic == topics_.PlayAcks(settings_.boothId)) {
        if (settings_.playsAcknowledged)
            settings_.playsAcknowledged(payload);
        return;
    }
    if (topic == topics_.Collector()) {
        // {"online": true} when the collector comes; the records it never acknowledged go again.
        std::string error;
        const std::optional<Json> state = ParseBoundedJson(payload, kStatusJsonLimits, "the collector's state", error);
        // A payload that does not parse, or has no boolean "online", counts as away, so the next
        // good state counts as a return.
        const bool online = state && BoolField(*state, "online").value_or(false);
        // Only the change from away to there matters. Connected sets the flag to true, so the
        // states true, true, false, true after joining call collectorHere once, at the last.
        if (online && !collectorOnline_) {
            LogInfo(LogTopic::Hall, "the hall's collector of plays is there");
            if (settings_.collectorHere)
                settings_.collectorHere();
        }
        collectorOnline_ = online;
        return;
    }
    if (topic == topics_.ThumbnailAsk()) {
        ThumbnailAsked();
        return;
    }
    auto read = ReadHallCommand(payload);
    if (const CommandError* error = std::get_if<CommandError>(&read)) {
        Refuse(topic, error->field.empty() ? error->message : error->field + ": " + error->message, error->id);
        return;
    }
    HallCommand& command = std::get<HallCommand>(read);
    // A message can be delivered more than once, so the ID is checked before the command is judged
    // or run. A repeat is only logged; no second event goes out.
    if (ids_.Seen(command.id)) {
        LogInfo(LogTopic::Hall, "command on " + topic + " (id " + command.id + ") came again; carried out once");
        return;
    }
    const HallJudgement judgement = JudgeHallCommand(command, NowInstant());
    switch (judgement.verdict) {
    case HallVerdict::Stale:
    case HallVerdict::SentAhead:
    case HallVerdict::AtPassed:
    case HallVerdict::AtTooFar: Refuse(topic, judgement.why, command.id); return;
    case HallVerdict::Now: {
        // The description and the kind are read now, as the command is moved into Submit below.
        const std::string described = DescribeCommand(command.command);
        const bool stop = command.command.kind == Command::Kind::Stop;
        const ControlPort::Answer answer = port_.Submit(std::move(command.command), "the hall (" + topic + ")", ShowOrigin::Hall);
        // A stop drops what waits, the commands kept for their instants too: none of them
        // starts later, and the hall can send new ones at once.
        if (stop && answer.outcome == ControlPort::Outcome::Accepted)
            DropWaiting("dropped by a stop (id " + command.id + ")");
        // The core logged why; the hall hears it as an error event, the status answers the rest.
        if (answer.outcome != ControlPort::Outcome::Accepted && answer.outcome != ControlPort::Outcome::Answered)
            PublishEvent(Json{{"event", "error"}, {"id", command.id}, {"error", answer.error}});
        else
            PublishEvent(Json{{"event", "accepted"}, {"id", command.id}, {"command", described}});
        StatusSoon();
        return;
    }
    case HallVerdict::At: {
        // Checked before the accepted event goes out: with 64 waiting, the sender of the next one
        // hears busy and not a promise that could not be kept.
        if (waiting_.size() >= kWaitingLimit) {
            Refuse(topic, "busy: " + std::to_string(kWaitingLimit) + " commands wait for their instants", command.id);
            return;
        }
        LogInfo(LogTopic::Hall, "command on " + topic + " (id " + command.id + "): " + DescribeCommand(command.command) +
                                    " at " + IsoInstantText(*command.at));
        PublishEvent(Json{{"event", "accepted"}, {"id", command.id}, {"command", DescribeCommand(command.command)},
                          {"at", IsoInstantText(*command.at)}});
        // Copied out first, so that the key does not depend on a command that is being moved into
        // the same entry.
        const Instant at = *command.at;
        waiting_.emplace(at, std::move(command));
        // The new command may be due before the one the timer was set for.
        ArmAtTimer();
        return;
    }
    }
}

void HallLink::DropWaiting(const std::string& why)
{
    if (waiting_.empty())
        return;
    LogInfo(LogTopic::Hall, std::to_string(waiting_.size()) + " commands waiting for their instants " + why);
    // Each of these was already announced as accepted, so its sender is told under the same ID
    // that it will not run.
    for (const auto& [at, command] : waiting_)
        PublishEvent(Json{{"event", "error"}, {"id", command.id}, {"error", why}});
    waiting_.clear();
    ArmAtTimer();
}

void HallLink::ArmAtTimer()
{
    if (waiting_.empty()) {
        atTimer_.Stop();
        return;
    }
    const auto delay = waiting_.begin()->first - NowInstant();
    // Only the earliest instant is timed. One that passed 250 ms ago gives a negative delay, which
    // is raised to 0 so that the timer comes at once.
    atTimer_.StartIn(std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(delay)));
}

void HallLink::InstantCame()
{
    const Instant now = NowInstant();
    // Several commands can be due by now, and they run in the order of their instants. If the
    // timer came early, the loop does nothing and ArmAtTimer below sets it for the rest.
    while (!waiting_.empty() && waiting_.begin()->first <= now) {
        HallCommand command = std::move(waiting_.begin()->second);
        // Erased before the command is carried out, so that waiting_ does not hold an emptied
        // entry while the port works.
        waiting_.erase(waiting_.begin());
        const std::string id = command.id;
        const Instant at = *command.at;
        const bool startsShows = StartsShows(command.command);
        const ControlPort::Answer answer = port_.CarryOutNow(std::move(command.command), "the hall", ShowOrigin::Hall);
        // The anchor is the instant asked for, not the moment the timer came, so booths given the
        // same instant count their cycles from the same point, however late each one woke.
        if (answer.outcome == ControlPort::Outcome::Accepted && startsShows)
            anchorForNextShow_ = at;
        else if (answer.outcome != ControlPort::Outcome::Accepted)
            PublishEvent(Json{{"event", "error"}, {"id", id}, {"error", answer.error}});
    }
    ArmAtTimer();
}

void HallLink::ShowStarted(const ShowRecord& show)
{
    inStep_.reset();
    // Kept in step only if the hall started the show at an instant, the show has an ID to look its
    // cycle length up by, and it counts turns; the last condition also keeps ShowTurned from
    // dividing by zero.
    if (anchorForNextShow_ && show.origin == ShowOrigin::Hall && show.id && show.turnsPerCycle > 0)
        inStep_ = InStepShow{*anchorForNextShow_, InStepCycleLength(*show.id), show.turnsPerCycle};
    // Dropped even when this show did not use it, so that a later show cannot take up an old
    // instant.
    anchorForNextShow_.reset();
    PublishEvent(Json{{"event", "show started"}, {"show", show.name}, {"caption", show.caption},
                      {"started_by", OriginName(show.origin)}});
    PublishStatus();
}

void HallLink::ShowTurned(const ShowRecord&, int turn)
{
    // At the end of a cycle of a banner in step that repeats, the next cycle waits for its
    // instant: anchor + a whole number of cycle lengths.
    if (!inStep_ || turn % inStep_->turnsPerCycle != 0 || !port_.Status().repeat)
        return;
    const Instant now = NowInstant();
    const Instant start = NextCycleStart(inStep_->anchor, inStep_->cycleLength, now, kCycleGrace);
    // For an anchor at 12:00:00 and cycles of 10 s, a cycle that ends at 12:00:09.950 sleeps 50
    // ms, and the calling thread stands still for that time. The comparison also keeps a negative
    // difference from turning into a huge unsigned wait.
    if (start > now)
        Sleep(unsigned((start - now).count()));
    LogInfo(LogTopic::Hall, "cycle " + std::to_string(turn / inStep_->turnsPerCycle + 1) + " starts in step");
}

void HallLink::ShowEnded(const ShowRecord& show)
{
    inStep_.reset();
    PublishEvent(Json{{"event", "show ended"}, {"show", show.name}});
    PublishStatus();
}

void HallLink::ThumbnailAsked()
{
    // The pace decides whether an ask leads to a picture: a returned wait arms the timer, and
    // without one this ask changes nothing here.
    if (const std::optional<std::chrono::milliseconds> wait = thumbnailPace_.Asked(NowInstant()))
        thumbnailTimer_.StartIn(*wait);
}

void HallLink::SendThumbnail()
{
    // The pace is told before the connection check, so also when no picture goes out.
    thumbnailPace_.Sent(NowInstant());
    if (!link_ || !connected_)
        return;
    // Copied here, on the GUI thread; scaled and encoded on the worker. A thumbnail still being
    // encoded when the next is due makes the next wait for the ask after it.
    auto copy = std::make_shared<PixelCopy>(CopyClientArea(port_.Screen()));
    // The job gets this pointer instead of `this`. It stays valid because the destructor ends the
    // encoder before the link goes; that order must be kept.
    MqttLink* link = link_.get();
    const std::string topic = topics_.Thumbnail(settings_.boothId);
    encoder_->TryPost([copy, link, topic] {
        const std::string picture = SnapshotThumbnail(*copy, kThumbnailWidth, kThumbnailBytes);
        // Sent at QoS 0 and not retained: a lost picture is not repeated, and a later ask brings a
        // fresh one.
        if (!picture.empty())
            link->Publish(topic, picture, 0, false);
    });
}
