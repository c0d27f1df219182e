/*
 * Takes commands into one queue and carries them out on the form, together with a playlist that
 * plays when nothing waits. Submit adds at the back and CarryOutNow at the front; Schedule then
 * posts Step, which takes one entry or plays one playlist item. While a show runs, Step stands
 * back and ActAtTurn carries out what can act during it, until ShowEnded schedules the next step.
 * Three members remember Repeat so that it can be given back after a closing, a waiting command or
 * an interrupted playlist.
 */
#include "control/CommandCore.h"

#include "main_form/MainForm.h"
#include "platform/base/Big5.h"
#include "platform/base/Log.h"
#include "platform/fonts/InstalledFaces.h"
#include "platform/runtime/Application.h"

namespace {

// A cycle count is written only when the item has one, so a banner with 2 and a falling without
// give "banner:2,falling".
std::string PlaylistText(const std::vector<PlaylistItem>& items)
{
    std::string text;
    for (const PlaylistItem& item : items) {
        if (!text.empty())
            text += ',';
        text += ShowName(item.show);
        if (item.cycles) {
            text += ':';
            text += std::to_string(*item.cycles);
        }
    }
    return text;
}

ControlPort::Answer Refusal(ControlPort::Outcome outcome, const std::string& id, const std::string& error)
{
    ControlPort::Answer answer;
    answer.outcome = outcome;
    answer.id = id;
    answer.error = error;
    return answer;
}

}  // namespace

CommandCore::CommandCore(TForm1& form, ShowRunner& runner, Settings settings)
    : form_(form), runner_(runner), settings_(std::move(settings))
{
}

// Posted steps and the window's callback hold their own copy of alive_; clearing the flag makes
// them do nothing once this object is gone.
CommandCore::~CommandCore() { *alive_ = false; }

// Replaces the playlist directly, without the queue; before Begin it only waits, as Schedule posts
// nothing until then.
void CommandCore::SetPlaylist(PlaylistRun::Plan plan, ShowOrigin origin)
{
    playlist_ = std::make_shared<PlaylistRun>(form_, runner_, std::move(plan), origin);
    Changed();
    Schedule();
}

void CommandCore::SetOpen(bool open, const std::string& nextChange)
{
    // The hours are weighed every minute: only a change is news.
    if (open == open_ && nextChange == nextChange_)
        return;
    const bool wasOpen = open_;
    const bool closing = open_ && !open;
    open_ = open;
    nextChange_ = nextChange;
    if (closing) {
        if (!queue_.empty())
            LogInfo(LogTopic::Control, "closing drops " + std::to_string(queue_.size()) + " waiting command" +
                                           (queue_.size() == 1 ? "" : "s"));
        DropQueue("the booth closed");
        if (playlist_)
            EndPlaylist("the playlist ends: the booth closes");
        repeatClearedForWaiting_ = false;
        repeatForPlaylist_.reset();
        // Read before the box is cleared, and only on the change from open to closed, so a later
        // call while closed cannot overwrite it with false.
        repeatAtClosing_ = form_.chkRepeat->Checked();
        form_.chkRepeat->SetChecked(false);
    } else if (open && !wasOpen) {
        // The booth opens as it was left: a repeating banner repeats again.
        form_.chkRepeat->SetChecked(repeatAtClosing_);
    }
    if (open != wasOpen)
        openListeners_.ForEach([open](const auto& listener) { listener(open); });
    Changed();
}

void CommandCore::Begin()
{
    begun_ = true;
    Schedule();
}

// Answers a status at once and queues the other commands it takes behind what already waits.
// Accepted means queued, not carried out; what became of a command shows in the status under its
// id.
ControlPort::Answer CommandCore::Submit(Command command, const std::string& from, ShowOrigin origin)
{
    if (command.kind == Command::Kind::Status) {
        Answer answer;
        answer.outcome = Outcome::Answered;
        answer.id = command.id;
        answer.status = Status();
        return answer;
    }
    if (!open_ && StartsShows(command)) {
        const std::string why = "the booth is closed" + (nextChange_.empty() ? std::string() : " until " + nextChange_);
        LogInfo(LogTopic::Control, "command from " + from + " refused: " + why);
        Answer answer = Refusal(Outcome::Closed, command.id, why);
        answer.openAt = nextChange_;
        return answer;
    }
    // Dropping comes before the limit test, so a stop is not turned away as busy by the commands
    // it clears.
    if (command.kind == Command::Kind::Stop && !queue_.empty()) {
        LogInfo(LogTopic::Control, "stop from " + from + " drops " + std::to_string(queue_.size()) + " waiting command" +
                                       (queue_.size() == 1 ? "" : "s"));
        DropQueue("stop");
    }
    if (queue_.size() >= kQueueLimit) {
        LogWarning(LogTopic::Control, "command from " + from + " refused: " + std::to_string(kQueueLimit) + " commands wait");
        return Refusal(Outcome::Busy, command.id, "busy: " + std::to_string(kQueueLimit) + " commands wait");
    }
    LogInfo(LogTopic::Control, "command from " + from + ": " + DescribeCommand(command) +
                                   (command.id.empty() ? "" : " (id " + command.id + ")"));
    Answer answer;
    answer.outcome = Outcome::Accepted;
    answer.id = command.id;
    queue_.push_back({std::move(command), from, origin, false, std::nullopt});
    answer.queued = queue_.size();
    Changed();
    Schedule();
    return answer;
}

// Puts the command at the head of the queue and, if it starts shows, has the running one
// abandoned. The queue limit is not applied, and commands already waiting stay behind it in their
// order.
ControlPort::Answer CommandCore::CarryOutNow(Command command, const std::string& from, ShowOrigin origin)
{
    if (!open_ && StartsShows(command)) {
        LogInfo(LogTopic::Control, "command from " + from + " refused: the booth is closed");
        Answer answer = Refusal(Outcome::Closed, command.id, "the booth is closed" + (nextChange_.empty() ? std::string() : " until " + nextChange_));
        answer.openAt = nextChange_;
        return answer;
    }
    LogInfo(LogTopic::Control, "command from " + from + " at its instant: " + DescribeCommand(command) +
                                   (command.id.empty() ? "" : " (id " + command.id + ")"));
    // A new list replaces the old one for good; a single show only cuts the current item, and the
    // playlist goes on afterwards.
    if (command.kind == Command::Kind::Playlist && playlist_)
        EndPlaylist("the playlist ends for " + DescribeCommand(command));
    else if (StartsShows(command) && playlist_)
        CutPlaylistItem();
    Answer answer;
    answer.outcome = Outcome::Accepted;
    answer.id = command.id;
    answer.queued = 1;
    queue_.push_front({std::move(command), from, origin, true, std::nullopt});
    if (StartsShows(queue_.front().command))
        runner_.AbandonShows();
    Changed();
    Schedule();
    return answer;
}

ControlPort::Answer CommandCore::Reload(const std::string& from)
{
    LogInfo(LogTopic::Control, "reload of the settings asked by " + from);
    // An empty text from reload means success; without a callback the answer is a refusal.
    const std::string error = settings_.reload ? settings_.reload() : std::string("this booth has no settings to reload");
    if (!error.empty())
        return Refusal(Outcome::Refused, {}, error);
    Answer answer;
    answer.outcome = Outcome::Answered;
    return answer;
}

ControlPort::Answer CommandCore::Cancel(const std::string& id, const std::string& from)
{
    std::size_t cancelled = 0;
    // Entries sent without an id hold an empty one, so an empty id must not match or it would drop
    // them all.
    if (!id.empty()) {
        for (auto entry = queue_.begin(); entry != queue_.end();) {
            // Every entry under the id goes, duplicates included; one due at its instant cannot be
            // cancelled.
            if (entry->command.id == id && !entry->now) {
                Finish(*entry, BoothStatus::Fate::Cancelled, from);
                entry = queue_.erase(entry);
                ++cancelled;
            } else {
                ++entry;
            }
        }
    }
    if (cancelled == 0) {
        LogInfo(LogTopic::Control, "cancel from " + from + " refused: nothing waits under id \"" + id + "\"");
        return Refusal(Outcome::Refused, id, "nothing waits under id \"" + id + "\"");
    }
    LogInfo(LogTopic::Control, "cancel from " + from + " drops " + std::to_string(cancelled) + " waiting command" +
                                   (cancelled == 1 ? "" : "s") + " (id " + id + ")");
    Changed();
    Answer answer;
    answer.outcome = Outcome::Answered;
    answer.id = id;
    return answer;
}

// Brings reloaded settings in without breaking off the running show: the font and a new list go
// through the queue, without its limit.
void CommandCore::ApplySettings(ReloadedSettings settings)
{
    settings_.guests = std::move(settings.guests);
    if (settings.font) {
        Command font;
        font.kind = Command::Kind::Font;
        font.font = *settings.font;
        queue_.push_back({std::move(font), "the settings", ShowOrigin::Settings, false, std::nullopt});
    }
    // Guest titles are left out of the comparison, so a change of titles alone does not restart
    // the list.
    const bool sameShows = settings.playlist && playlist_ && playlist_->Items().items == settings.playlist->items &&
                           playlist_->Items().loop == settings.playlist->loop;
    if (sameShows) {
        // The day's show goes on as it is; its guest items take the new titles.
        playlist_->SetGuests(settings.playlist->guests);
    } else if (settings.playlist && open_) {
        Command playlist;
        playlist.kind = Command::Kind::Playlist;
        playlist.list = settings.playlist->items;
        playlist.loop = settings.playlist->loop;
        playlist.listText = PlaylistText(playlist.list);
        queue_.push_back({std::move(playlist), "the settings", ShowOrigin::Settings, false, settings.repeat});
    } else if (!settings.playlist && playlist_ && playlist_->Origin() != ShowOrigin::Control &&
               playlist_->Origin() != ShowOrigin::Hall) {
        EndPlaylist("the playlist ends after its item: the settings no longer name it");
    }
    Changed();
    Schedule();
}

// Keeps at most one step posted at a time, so extra calls do nothing. Nothing is posted before
// Begin or without an Application.
void CommandCore::Schedule()
{
    if (scheduled_ || !begun_ || !Application)
        return;
    scheduled_ = true;
    Application->Post([alive = alive_, this] {
        if (*alive)
            Step();
    });
}

// Does one piece of work per posted call, the queue before the playlist, then schedules itself
// again while work is left.
void CommandCore::Step()
{
    // Cleared first, so that a Schedule called during this step can post the next one.
    scheduled_ = false;
    // A show running (this step was handled inside one of its turns or pauses) or a step
    // already carrying something out: the show's end schedules the next step.
    if (stepping_ || running_ || Application->Terminated())
        return;
    // A show starts on the window as the window system keeps it: one measuring the window at its
    // start would otherwise draw for a size the window is leaving.
    const bool startsShow = queue_.empty() ? playlist_ != nullptr : StartsShows(queue_.front().command);
    // When the window is not settled the step gives up with the queue untouched; the callback
    // schedules a fresh one later.
    if (startsShow && settings_.windowSettled && !settings_.windowSettled([alive = alive_, this] {
            if (*alive)
                Schedule();
        }))
        return;
    // Guards against a nested Step while a show runs inside this one; Done clears it on each way
    // out.
    stepping_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{stepping_};
    if (!queue_.empty()) {
        // The entry leaves the queue and is recorded as carried out before it runs, since
        // ActAtTurn can change the queue during a show.
        const Entry entry = std::move(queue_.front());
        queue_.pop_front();
        Finish(entry, BoothStatus::Fate::CarriedOut);
        Changed();
        CarryOut(entry);
    } else if (const std::shared_ptr<PlaylistRun> playlist = playlist_) {
        if (repeatForPlaylist_) {
            LogInfo(LogTopic::Control, std::string("the playlist goes on, Repeat ") + (*repeatForPlaylist_ ? "checked" : "cleared") +
                                           " as it was");
            form_.chkRepeat->SetChecked(*repeatForPlaylist_);
            repeatForPlaylist_.reset();
        }
        // The local pointer keeps the run alive while its item plays. If playlist_ was ended or
        // replaced meanwhile, that newer state must stay, hence the comparison.
        if (!playlist->PlayNext() && playlist_ == playlist)
            playlist_.reset();
    } else {
        return;
    }
    Changed();
    if (!queue_.empty() || playlist_)
        Schedule();
}

// Applies one command already taken off the queue. Repeat is settled first, because a show or
// playlist starts below with the box as it then stands.
void CommandCore::CarryOut(const Entry& entry)
{
    const Command& command = entry.command;
    LogInfo(LogTopic::Control, "carrying out " + DescribeCommand(command) + " from " + entry.from);
    if (command.kind == Command::Kind::Playlist && playlist_)
        EndPlaylist("the playlist ends for " + DescribeCommand(command));
    // A Repeat saved for the old list must not be put back over the new one.
    if (command.kind == Command::Kind::Playlist)
        repeatForPlaylist_.reset();
    // With Repeat checked and two commands waiting, the first saves true and clears the box; the
    // second would read false, so a value already saved is kept. For an entry marked now,
    // CutPlaylistItem did the saving.
    if (StartsShows(command) && playlist_ && !entry.now) {
        // Shown once over the playlist, which goes on after it with Repeat as it was.
        if (!repeatForPlaylist_)
            repeatForPlaylist_ = form_.chkRepeat->Checked();
        form_.chkRepeat->SetChecked(false);
        LogInfo(LogTopic::Control, "the playlist waits while " + DescribeCommand(command) + " is shown");
    }
    // Gives back the tick ActAtTurn took to end a repeating show, so the new show starts with
    // Repeat as it was before.
    if (StartsShows(command) && repeatClearedForWaiting_) {
        repeatClearedForWaiting_ = false;
        form_.chkRepeat->SetChecked(true);
    }
    // Last, so a Repeat from the settings overrides what the rules above chose.
    if (entry.repeat)
        form_.chkRepeat->SetChecked(*entry.repeat);
    switch (command.kind) {
    case Command::Kind::Play:
    case Command::Kind::Guest:
        if (command.title)
            form_.cBoxGuest->SetText(*command.title);
        runner_.RunUnattended([this, show = command.show] { ButtonFor(form_, show)->Click(); }, entry.origin);
        break;
    case Command::Kind::Playlist:
        playlist_ = std::make_shared<PlaylistRun>(form_, runner_,
                                                  PlaylistRun::Plan{command.list, command.loop, settings_.guests},
                                                  entry.origin);
        break;
    case Command::Kind::Font: {
        TFont& font = form_.FontDialog1->Font;
        font.SetName(command.font.face);
        font.SetHeight(command.font.height);
        font.SetColor(command.font.colour);
        form_.Canvas()->Font.Assign(font);
        form_.Image1->Canvas()->Font.Assign(font);
        break;
    }
    case Command::Kind::Repeat:
        repeatClearedForWaiting_ = false;
        form_.chkRepeat->SetChecked(command.on);
        break;
    case Command::Kind::Stop:
        // Both memories are dropped, or a later show or playlist item would check Repeat again
        // after the stop.
        repeatClearedForWaiting_ = false;
        repeatForPlaylist_.reset();
        form_.chkRepeat->SetChecked(false);
        if (playlist_)
            EndPlaylist("the playlist ends: stop");
        break;
    case Command::Kind::Status: break;
    }
}

void CommandCore::CutPlaylistItem()
{
    // Call with a playlist set and before Repeat is cleared, since this saves the box; a value
    // already saved is older and is kept.
    if (!repeatForPlaylist_)
        repeatForPlaylist_ = form_.chkRepeat->Checked();
    playlist_->CutRunningItem();
}

void CommandCore::EndPlaylist(const std::string& why)
{
    LogInfo(LogTopic::Show, why);
    // A step playing an item holds the playlist until the item ends.
    playlist_.reset();
}

void CommandCore::SteeringPoint() { ActAtTurn(); }

// Carries out repeat, font and stop in the middle of a show, but only from the head of the queue:
// a font behind a waiting play stays behind it.
void CommandCore::ActAtTurn()
{
    while (!queue_.empty()) {
        const Command& head = queue_.front().command;
        if (head.kind == Command::Kind::Repeat || head.kind == Command::Kind::Font || head.kind == Command::Kind::Stop) {
            const Entry entry = std::move(queue_.front());
            queue_.pop_front();
            Finish(entry, BoothStatus::Fate::CarriedOut);
            CarryOut(entry);
            Changed();
            continue;
        }
        // A command that starts shows waits for the running one; a repeating banner is asked to
        // end at the end of its cycle, as a person clearing Repeat would. One carried out at its
        // instant has abandoned the show already.
        if (queue_.front().now)
            break;
        const bool replacesPlaylist = head.kind == Command::Kind::Playlist;
        // While the box stays clear this test fails on later turns, so the request is made once.
        if (running_ && running_->record.turnsPerCycle > 0 && form_.chkRepeat->Checked()) {
            LogInfo(LogTopic::Control, "Repeat cleared: the running show ends with its cycle for " + DescribeCommand(head));
            // CutPlaylistItem saves Repeat for the playlist, so it must run before the box is
            // cleared. Without a playlist the flag makes CarryOut check it again; a list being
            // replaced needs neither.
            if (playlist_ && !replacesPlaylist)
                CutPlaylistItem();
            else
                repeatClearedForWaiting_ = !playlist_;
            form_.chkRepeat->SetChecked(false);
            Changed();
        }
        if (playlist_ && replacesPlaylist)
            EndPlaylist("the playlist ends for " + DescribeCommand(head));
        break;
    }
}

void CommandCore::ShowStarted(const ShowRecord& show)
{
    running_ = RunningShow{show, 0};
    Changed();
}

void CommandCore::ShowTurned(const ShowRecord&, int turn)
{
    if (running_)
        running_->turn = turn;
}

void CommandCore::ShowEnded(const ShowRecord&)
{
    // Step returns while running_ is set, so it is cleared before the next step is scheduled.
    running_.reset();
    Changed();
    Schedule();
}

// Builds a fresh snapshot from the form, the playlist and the settings' callbacks; a callback that
// is not set gives a default, such as zoom 1.
BoothStatus CommandCore::Status()
{
    BoothStatus status;
    status.version = settings_.version;
    status.booth = settings_.boothId;
    status.uptimeSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_).count();
    status.repeat = form_.chkRepeat->Checked();
    status.guestTitle = Big5ToUtf8(form_.cBoxGuest->Text());
    status.screen = settings_.screen ? settings_.screen() : std::string();
    status.zoom = settings_.zoom ? settings_.zoom() : 1.0;
    status.open = open_;
    status.nextChange = nextChange_;
    if (running_) {
        const ShowRecord& record = running_->record;
        BoothStatus::Show show{record.name, record.caption, record.origin, record.startedAt, std::nullopt};
        // Zero turns per cycle marks a show without cycles; it leaves cycle empty and would
        // otherwise be the divisor.
        if (record.turnsPerCycle > 0)
            show.cycle = running_->turn / record.turnsPerCycle + 1;
        status.show = show;
    }
    if (playlist_)
        status.playlist = BoothStatus::Playlist{PlaylistText(playlist_->Items().items), playlist_->Items().loop,
                                                playlist_->Position(), playlist_->Items().items.size(),
                                                playlist_->Round(), playlist_->Origin()};
    const TFont& font = form_.FontDialog1->Font;
    status.font = {Big5ToUtf8(font.Name()), font.Height(), ColourName(font.Color())};
    status.framesPresented = settings_.framesPresented ? settings_.framesPresented() : 0;
    status.framesLate = settings_.lateFrames ? settings_.lateFrames() : 0;
    status.screenAwake = settings_.screenAwake ? settings_.screenAwake() : std::string();
    for (const Entry& entry : queue_)
        status.queue.push_back({DescribeCommand(entry.command), entry.from, entry.command.id});
    status.finished.assign(finished_.begin(), finished_.end());
    return status;
}

BoothInfo CommandCore::Info()
{
    BoothInfo info;
    // The captions come from the form's own buttons, turned from Big5 into UTF-8.
    for (const ShowId show : {ShowId::Clock, ShowId::Falling, ShowId::Banner, ShowId::President, ShowId::Guest})
        info.shows.push_back({ShowName(show), Big5ToUtf8(ButtonFor(form_, show)->Caption())});
    for (const std::string& title : settings_.guests)
        info.guests.push_back(Big5ToUtf8(title));
    info.faces = InstalledFaces();
    for (const NamedColour& colour : kClassicColours)
        info.colors.push_back(ColourName(colour.colour));
    info.repeatCaption = Big5ToUtf8(form_.chkRepeat->Caption());
    return info;
}

TForm& CommandCore::Screen() { return form_; }

Subscription CommandCore::OnStatusChanged(std::function<void()> listener) { return statusListeners_.Add(std::move(listener)); }

Subscription CommandCore::OnOpenChanged(std::function<void(bool open)> listener)
{
    return openListeners_.Add(std::move(listener));
}

void CommandCore::Changed()
{
    // Listeners get no data, so the state must be changed before this is called.
    statusListeners_.ForEach([](const auto& listener) { listener(); });
}

void CommandCore::Finish(const Entry& entry, BoothStatus::Fate fate, const std::string& why)
{
    // Without an id no sender could find its command in the list.
    if (entry.command.id.empty())
        return;
    finished_.push_back({entry.command.id, fate, why});
    // Drops the oldest first, so at most kFinishedKept entries stay.
    while (finished_.size() > kFinishedKept)
        finished_.pop_front();
}

void CommandCore::DropQueue(const std::string& why)
{
    for (const Entry& entry : queue_)
        Finish(entry, BoothStatus::Fate::Dropped, why);
    queue_.clear();
}
