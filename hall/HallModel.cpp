/*
 * Keeps what the hall knows of its booths and commands, and gives it out as JSON for a page and as
 * a list of alerts. Messages and changes of the broker link update a booth's fields, then Refresh
 * rebuilds its card and compares it with the one held. Every change takes the next number of the
 * one counter version_, and Since uses these numbers to pick what a caller has not yet seen. Cards
 * also depend on the time, so Tick must be called regularly even when no message comes.
 */
#include "hall/HallModel.h"

#include "platform/base/ShortenedUtf8.h"
#include "remote/BoundedJson.h"
#include "remote/JsonFields.h"
#include "remote/hall/HallMessage.h"

#include <algorithm>
#include <cstdio>
#include <utility>

using Json = nlohmann::json;

namespace {

constexpr std::size_t kGroupsShown = 16;
// Room for one answer from each booth the hall can hold.
constexpr std::size_t kAnswersKept = HallModel::kBoothsHeld;
// Bounds the memory of booths that left. When the list is full, Since may have to answer with the
// whole state.
constexpr std::size_t kGoneKept = 256;

// A text from a booth, cut to at most `bytes` bytes at a character's start.
std::string Shorten(std::string text, std::size_t bytes = HallModel::kTextKept)
{
    return ShortenedUtf8(std::move(text), bytes);
}

// A missing field and an empty text both come out as an empty string, which callers take as not
// given.
std::string StringAt(const Json& object, const char* key) { return Shorten(StringField(object, key).value_or("")); }

std::optional<long long> NumberAt(const Json& object, const char* key) { return IntegerField(object, key); }

std::optional<bool> BoolAt(const Json& object, const char* key) { return BoolField(object, key); }

Json InstantOrNull(const std::optional<Instant>& instant) { return instant ? Json(IsoInstantText(*instant)) : Json(); }

// What a picture's first bytes say it is; empty for anything else.
std::string PictureType(const std::string& bytes)
{
    if (bytes.size() > 3 && bytes.compare(0, 3, "\xFF\xD8\xFF") == 0)
        return "image/jpeg";
    if (bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0)
        return "image/png";
    // Bytes 4 to 7 of a RIFF file hold its length, which differs from picture to picture, so they
    // are not compared.
    if (bytes.size() > 12 && bytes.compare(0, 4, "RIFF") == 0 && bytes.compare(8, 4, "WEBP") == 0)
        return "image/webp";
    return {};
}

// Whether the booth's hours say it should be open at `now`, from its last status: open with
// its next change (its closing) still ahead, or closed with its next change (its opening)
// passed. Nothing when the status does not say.
std::optional<bool> ShouldBeOpen(const Json& status, Instant now)
{
    const std::optional<bool> open = BoolAt(status, "open");
    if (!open)
        return std::nullopt;
    std::optional<Instant> next;
    if (const std::string text = StringAt(status, "next_change"); !text.empty())
        next = ParseIsoInstant(text);
    // The change flips the state. For a booth open until 22:00 the answer is true at 21:59 and
    // false from 22:00 on; for a closed one that opens at 10:00 it turns true at 10:00. Without a
    // readable next change the booth counts as still in the state it gave.
    const bool changed = next && *next <= now;
    return *open != changed;
}

}  // namespace

void HallModel::Connected(Instant now)
{
    // A repeated call must not move connectionSince_, from which Card counts the silence of the
    // booths.
    if (connected_)
        return;
    connected_ = true;
    connectionSince_ = now;
    cutWhy_.clear();
    ++version_;
    // Every booth's state depends on the link, so all cards are rebuilt, here and in Cut.
    for (auto& [id, booth] : booths_)
        Refresh(id, booth, now);
}

void HallModel::Cut(Instant now, const std::string& why)
{
    if (!connected_ && connectionSince_ && cutWhy_ == why)
        return;
    // The time is that of losing the link, or of the first failure to get one. A new reason while
    // the link is already down leaves it as it was.
    if (connected_ || !connectionSince_)
        connectionSince_ = now;
    connected_ = false;
    cutWhy_ = Shorten(why);
    ++version_;
    for (auto& [id, booth] : booths_)
        Refresh(id, booth, now);
}

void HallModel::Status(const std::string& id, const std::string& payload, Instant now)
{
    std::string error;
    if (!CheckBoothId(id, error))
        return;
    // This comes before the parsing, which would otherwise take the empty payload for an
    // unreadable status and keep the booth.
    if (payload.empty()) {
        // A retained status cleared: the booth has left the hall for good.
        if (booths_.erase(id) > 0) {
            ++version_;
            // The entry carries the version just taken, so a caller who has the version before it
            // is told of the leaving. Entries are in rising order, and the oldest is dropped from
            // the front.
            gone_.emplace_back(version_, id);
            if (gone_.size() > kGoneKept)
                gone_.erase(gone_.begin());
        }
        return;
    }
    auto found = booths_.find(id);
    if (found == booths_.end()) {
        // When the table is full a new booth is ignored, while booths already held are still
        // updated.
        if (booths_.size() >= kBoothsHeld)
            return;
        found = booths_.emplace(id, Booth{}).first;
    }
    Booth& booth = found->second;
    // Set even if the payload turns out unreadable: the booth was heard from, and Card then says
    // "unreadable" and not "offline".
    booth.seen = now;
    std::optional<Json> status = ParseBoundedJson(payload, kStatusJsonLimits, "the status", error);
    if (status && !status->is_object()) {
        status.reset();
        error = "the status is not a JSON object";
    }
    if (!status) {
        // The old status goes, so the card does not pass off old values as current. The hours go
        // with it, and a will that follows finds none to take over.
        booth.status.reset();
        booth.unreadable = error;
        booth.boothClock.reset();
    } else {
        booth.unreadable.clear();
        // Cleared first, so that a status with no time, or one that cannot be parsed, does not
        // leave the clock of an earlier status in place.
        booth.boothClock.reset();
        if (const std::string time = StringAt(*status, "time"); !time.empty())
            booth.boothClock = ParseIsoInstant(time);
        // A booth's will says only that it is gone: its hours stay as its last status gave them,
        // so that the hall knows whether it should be open.
        if (!status->contains("open") && booth.status)
            for (const char* key : {"open", "next_change", "groups"})
                if (booth.status->contains(key))
                    (*status)[key] = (*booth.status)[key];
        // The old status may be replaced only now, as the hours above are copied from it.
        booth.status = std::move(status);
    }
    Refresh(id, booth, now);
}

// An event does two separate things: an error is noted on the booth's card, and an answer with a
// command's id is entered under that command. A booth that has sent no status gets no card from an
// event, but its answer still counts for the command.
void HallModel::Event(const std::string& id, const std::string& payload, Instant now)
{
    const auto found = booths_.find(id);
    std::string error;
    const std::optional<Json> event = ParseBoundedJson(payload, kCommandJsonLimits, "the event", error);
    if (!event || !event->is_object())
        return;
    const std::string kind = StringAt(*event, "event");
    const std::string commandId = StringAt(*event, "id");
    if (kind == "error") {
        const std::string why = StringAt(*event, "error");
        if (found != booths_.end()) {
            found->second.refusedAt = now;
            // Refusal and time are set before Refresh, which builds the card from them. The alert
            // they raise lasts for kRecentWindow, while lastError stays until another error takes
            // its place.
            found->second.refusal = why.empty() ? "no reason given" : why;
            found->second.lastError = "refused: " + found->second.refusal;
            found->second.lastErrorAt = now;
            Refresh(id, found->second, now);
        }
    }
    if (commandId.empty() || (kind != "accepted" && kind != "error"))
        return;
    for (Command& command : commands_) {
        if (command.id != commandId)
            continue;
        // A command for an instant is accepted first, and may be refused when its instant comes
        // (the booth closed meanwhile): the refusal is the last word.
        const auto carried = std::find(command.carried.begin(), command.carried.end(), id);
        const bool refused = std::any_of(command.refused.begin(), command.refused.end(),
                                         [&](const auto& refusal) { return refusal.first == id; });
        // Each booth counts once per command. After "accepted" a second "accepted" changes
        // nothing, but an "error" moves the booth from carried to refused; after that no answer of
        // this booth changes the command. The last condition bounds the lists whatever ids the
        // events come from.
        if (refused || (kind == "accepted" && carried != command.carried.end()) ||
            command.carried.size() + command.refused.size() >= kAnswersKept)
            return;
        if (kind == "accepted") {
            command.carried.push_back(id);
        } else {
            if (carried != command.carried.end())
                command.carried.erase(carried);
            command.refused.emplace_back(id, StringAt(*event, "error"));
        }
        command.changed = ++version_;
        return;
    }
}

// Takes a picture for a booth already known and returns false if it is dropped: unknown booth, too
// many bytes, or a type PictureType does not recognise. The type is read from the bytes
// themselves, not from what a sender says.
bool HallModel::ThumbnailCame(const std::string& id, std::string bytes, Instant)
{
    const auto found = booths_.find(id);
    if (found == booths_.end() || bytes.size() > kThumbnailBytes)
        return false;
    const std::string type = PictureType(bytes);
    if (type.empty())
        return false;
    Booth& booth = found->second;
    // The number comes from one counter for all booths, so a new picture has a number no earlier
    // one had.
    booth.thumbnail = Thumbnail{type, std::move(bytes), ++thumbnails_};
    // booth.changed is left alone: Since then sends the new number without sending the card again.
    booth.thumbnailChanged = ++version_;
    return true;
}

void HallModel::CommandSent(const std::string& id, const std::string& target, const std::string& command,
                            const std::string& at, Instant now)
{
    Command sent;
    sent.id = id;
    sent.target = target;
    sent.command = command;
    sent.at = at;
    sent.sent = now;
    sent.changed = ++version_;
    // Newest first, so the command dropped at the limit is the oldest. An answer that comes for it
    // later finds no entry and is ignored.
    commands_.push_front(std::move(sent));
    if (commands_.size() > kCommandsKept)
        commands_.pop_back();
}

void HallModel::CommandRefusedByBroker(const std::string& id, const std::string& why)
{
    for (Command& command : commands_)
        if (command.id == id) {
            command.brokerRefused = Shorten(why);
            command.changed = ++version_;
        }
}

// Rebuilds the cards for what time alone changes: a booth silent for too long, a refusal grown
// old, opening hours begun or over. Returns whether at least one card came out different, so a
// caller can skip telling anyone when none did.
bool HallModel::Tick(Instant now)
{
    const unsigned long long before = version_;
    for (auto& [id, booth] : booths_)
        Refresh(id, booth, now);
    return version_ != before;
}

void HallModel::Refresh(const std::string& id, Booth& booth, Instant now)
{
    // The card is built from the booth's fields as they stand, so callers set those first. An
    // equal card takes no version, and a Tick that changes nothing gives Since nothing to send.
    Json card = Card(id, booth, now);
    if (card != booth.card) {
        booth.card = std::move(card);
        booth.changed = ++version_;
    }
}

// Builds a booth's card from its last status, the link and the time, without changing the model.
// Fields missing from the status become null or empty, so a page finds the same keys on every
// card.
Json HallModel::Card(const std::string& id, const Booth& booth, Instant now) const
{
    Json card{{"booth", id}, {"seen", InstantOrNull(booth.seen)}};
    // With no status, or an unreadable one, an empty object stands in, and each lookup below finds
    // nothing.
    const Json status = booth.status.value_or(Json::object());
    const std::optional<bool> online = BoolAt(status, "online");
    // The statuses a booth sent while the hall was cut off never reached it: its time to be
    // heard from again runs from the hall's return.
    const bool recent = booth.seen && now - std::max(*booth.seen, connectionSince_.value_or(*booth.seen)) <= kOfflineAfter;
    // The first case that fits wins. While cut off the hall cannot tell, so every booth is
    // "unknown". Otherwise "online" needs both the booth's own word and a recent message. For a
    // booth last seen at 10:00 and a link back since 10:05, the silence is counted from 10:05, so
    // booths are not all called offline at the moment of return.
    std::string state;
    if (!connected_)
        state = "unknown";
    else if (!booth.unreadable.empty())
        state = recent ? "unreadable" : "offline";
    else
        state = online.value_or(false) && recent ? "online" : "offline";
    card["state"] = state;

    Json groups = Json::array();
    // Items that are not strings are skipped and do not use up one of the places.
    if (const auto field = status.find("groups"); field != status.end() && field->is_array())
        for (const Json& group : *field)
            if (group.is_string() && groups.size() < kGroupsShown)
                groups.push_back(Shorten(group.get<std::string>(), 64));
    card["groups"] = groups;
    const std::optional<bool> open = BoolAt(status, "open");
    card["open"] = open ? Json(*open) : Json();
    const std::string next = StringAt(status, "next_change");
    card["next_change"] = next.empty() ? Json() : Json(next);
    Json show;
    if (const auto field = status.find("show"); field != status.end() && field->is_object()) {
        show = Json{{"name", StringAt(*field, "name")}, {"caption", StringAt(*field, "caption")}};
        const std::optional<long long> cycle = NumberAt(*field, "cycle");
        show["cycle"] = cycle ? Json(*cycle) : Json();
    }
    // What an offline booth showed is not what it shows.
    const bool gone = state == "offline";
    // Groups and hours stay on the card of an offline booth, as they hold whether or not it runs.
    card["show"] = gone ? Json() : show;
    card["guest_title"] = gone ? std::string() : StringAt(status, "guest_title");
    Json late;
    long long recentLate = 0, recentPresented = 0;
    if (const auto field = status.find("recent_frames"); field != status.end() && field->is_object()) {
        recentLate = NumberAt(*field, "late").value_or(0);
        recentPresented = NumberAt(*field, "presented").value_or(0);
        late = Json{{"late", recentLate}, {"presented", recentPresented}, {"seconds", NumberAt(*field, "seconds").value_or(0)}};
    }
    card["late"] = gone ? Json() : late;

    // The last error: what the broker refuses the booth now, its record, a refusal, or an
    // unreadable status.
    Json alerts = Json::array();
    const auto alert = [&alerts](const char* kind, const std::string& text) {
        alerts.push_back(Json{{"kind", kind}, {"text", text}});
    };
    // Later assignments win: the last refusal gives way to an unreadable status, that to the last
    // of the hall_errors, and that to a record error. The card shows one error, while alerts below
    // lists each.
    std::string error = booth.lastError;
    Json errorAt = InstantOrNull(booth.lastErrorAt);
    if (!booth.unreadable.empty()) {
        error = "unreadable status: " + booth.unreadable;
        errorAt = InstantOrNull(booth.seen);
    }
    if (connected_ && state == "offline") {
        // Without known hours no alert is raised, and a booth switched off outside its hours is no
        // cause for one either.
        if (ShouldBeOpen(status, now).value_or(false))
            alert("offline", "offline while it should be open");
    }
    // Raised whatever the state, even for an offline booth, and gone by itself when the window has
    // passed.
    if (booth.refusedAt && now - *booth.refusedAt <= kRecentWindow)
        alert("refused", "refused a command: " + booth.refusal);
    // The state "unknown" passes too, so the alerts of the last status stay on the card while the
    // hall is cut off.
    if (state != "offline") {
        if (const auto field = status.find("hall_errors"); field != status.end() && field->is_array())
            for (const Json& text : *field)
                if (text.is_string()) {
                    alert("error", Shorten(text.get<std::string>()));
                    error = Shorten(text.get<std::string>());
                    errorAt = InstantOrNull(booth.seen);
                }
        // The least number of frames keeps a few late ones just after a start from raising the
        // alert. The share must be exceeded, not just reached.
        if (recentPresented >= kLateAtLeastFrames && double(recentLate) > kLateShare * double(recentPresented))
        {
            const long long seconds = NumberAt(late, "seconds").value_or(0);
            // Below 120 the time is given in seconds, above that in minutes rounded to the
            // nearest: 90 gives "90 s", 149 gives "2 min", 150 gives "3 min".
            alert("late", std::to_string(recentLate) + " of " + std::to_string(recentPresented) + " frames late in the last " +
                              (seconds < 120 ? std::to_string(seconds) + " s" : std::to_string((seconds + 30) / 60) + " min"));
        }
        // One is added for this booth itself: a list with one entry reads as 2 booths.
        if (const auto field = status.find("same_id"); field != status.end() && field->is_array() && !field->empty())
            alert("same_id", std::to_string(field->size() + 1) + " booths have the ID " + id);
        if (booth.boothClock && booth.seen) {
            // Both instants date from the arrival of the last status, so the difference does not
            // grow while the booth is silent. A clock that is ahead counts like one that is
            // behind; 2500 ms is shown as "2.5".
            const auto differs = std::chrono::abs(*booth.seen - *booth.boothClock);
            if (differs > kClockTolerance) {
                char seconds[32];
                std::snprintf(seconds, sizeof seconds, "%.1f", double(differs.count()) / 1000.0);
                alert("clock", std::string("its clock differs from the hall's by ") + seconds + " s");
            }
        }
        if (const std::string record = StringAt(status, "record_error"); !record.empty()) {
            alert("record", "its record of plays cannot be written: " + record);
            error = "record of plays: " + record;
            errorAt = InstantOrNull(booth.seen);
        }
    }
    card["error"] = error.empty() ? Json() : Json{{"text", error}, {"time", errorAt}};
    card["alerts"] = alerts;
    return card;
}

Json HallModel::CommandJson(const Command& command) const
{
    Json refused = Json::array();
    for (const auto& [booth, why] : command.refused)
        refused.push_back(Json{{"booth", booth}, {"why", why}});
    Json json{{"id", command.id},         {"target", command.target}, {"command", command.command},
              {"sent", IsoInstantText(command.sent)}, {"carried", command.carried}, {"refused", refused}};
    json["at"] = command.at.empty() ? Json() : Json(command.at);
    json["broker_refused"] = command.brokerRefused.empty() ? Json() : Json(command.brokerRefused);
    return json;
}

// The part common to Whole and Since. The version in it is the one to pass to Since the next time.
Json HallModel::Head(Instant now) const
{
    return Json{{"version", version_},
                {"now", IsoInstantText(now)},
                {"connection", Json{{"up", connected_}, {"since", InstantOrNull(connectionSince_)}, {"why", cutWhy_}}}};
}

Json HallModel::Whole(Instant now) const
{
    Json whole = Head(now);
    whole["whole"] = true;
    Json cards = Json::array();
    for (const auto& [id, booth] : booths_) {
        cards.push_back(booth.card);
        // The number is added to the copy, not to booth.card: a new picture would otherwise make
        // the next Refresh see a changed card.
        cards.back()["thumbnail"] = booth.thumbnail.number;
    }
    whole["booths"] = std::move(cards);
    Json commands = Json::array();
    for (const Command& command : commands_)
        commands.push_back(CommandJson(command));
    whole["commands"] = std::move(commands);
    return whole;
}

// Gives what took a version above the caller's: for 41, everything numbered 42 or later. If the
// list of gone booths is full and its oldest entry is 500, a caller at 480 gets the whole state
// and one at 500 gets the changes.
Json HallModel::Since(unsigned long long version, Instant now) const
{
    // Booths forgotten before the oldest one remembered cannot be named: the page starts afresh.
    if (!gone_.empty() && gone_.size() >= kGoneKept && gone_.front().first > version)
        return Whole(now);
    Json since = Head(now);
    since["whole"] = false;
    Json cards = Json::array();
    Json thumbnails = Json::object();
    for (const auto& [id, booth] : booths_) {
        // A booth with a new picture and an unchanged card appears under "thumbnails" alone.
        if (booth.changed > version) {
            cards.push_back(booth.card);
            cards.back()["thumbnail"] = booth.thumbnail.number;
        }
        if (booth.thumbnailChanged > version)
            thumbnails[id] = booth.thumbnail.number;
    }
    since["booths"] = std::move(cards);
    since["thumbnails"] = std::move(thumbnails);
    Json gone = Json::array();
    // A booth that left and came back is held again and sent among the cards, so it must not be
    // called gone as well.
    for (const auto& [at, id] : gone_)
        if (at > version && !booths_.contains(id))
            gone.push_back(id);
    since["gone"] = std::move(gone);
    Json commands = Json::array();
    for (const Command& command : commands_)
        if (command.changed > version)
            commands.push_back(CommandJson(command));
    since["commands"] = std::move(commands);
    return since;
}

// Reads the alerts from the cards as last built, so those that depend on time are as fresh as the
// last Tick.
std::vector<HallModel::Alert> HallModel::Alerts() const
{
    std::vector<Alert> alerts;
    for (const auto& [id, booth] : booths_)
        if (const auto field = booth.card.find("alerts"); field != booth.card.end())
            for (const Json& alert : *field)
                alerts.push_back(Alert{id, alert.value("kind", ""), alert.value("text", "")});
    return alerts;
}

// Null both for an unknown booth and for one without a picture. The pointer leads into the model,
// so use it before the next call that changes the model: the booth may leave or its picture be
// replaced.
const HallModel::Thumbnail* HallModel::ThumbnailOf(const std::string& id) const
{
    const auto found = booths_.find(id);
    return found == booths_.end() || found->second.thumbnail.bytes.empty() ? nullptr : &found->second.thumbnail;
}
