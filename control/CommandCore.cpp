#include "control/CommandCore.h"

#include "main_form/MainForm.h"
#include "platform/base/Big5.h"
#include "platform/base/Log.h"
#include "platform/fonts/InstalledFaces.h"
#include "platform/runtime/Application.h"

#include <nlohmann/json.hpp>

#include <ctime>

using Json = nlohmann::json;

namespace {

// Texts from outside (a host name, a sender's address) may not be UTF-8: replaced, never thrown on.
std::string Dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string IsoUtc(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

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

std::string AnswerJson(bool ok, const std::string& id, Json fields)
{
    fields["ok"] = ok;
    if (!id.empty())
        fields["id"] = id;
    return Dump(fields);
}

// The sender's id, when the text is an object with a string "id": a refused command is still
// answered under its id.
std::string IdOf(const std::string& json)
{
    const Json object = Json::parse(json, nullptr, false);
    if (object.is_object() && object.contains("id") && object["id"].is_string())
        return object["id"].get<std::string>().substr(0, 64);
    return {};
}

}  // namespace

CommandCore::CommandCore(TForm1& form, ShowRunner& runner, Settings settings)
    : form_(form), runner_(runner), settings_(std::move(settings))
{
}

CommandCore::~CommandCore() { *alive_ = false; }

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
        queue_.clear();
        if (playlist_)
            EndPlaylist("the playlist ends: the booth closes");
        repeatClearedForWaiting_ = false;
        repeatAtClosing_ = form_.chkRepeat->Checked();
        form_.chkRepeat->SetChecked(false);
    } else if (open && !wasOpen) {
        // The booth opens as it was left: a repeating banner repeats again.
        form_.chkRepeat->SetChecked(repeatAtClosing_);
    }
    Changed();
}

void CommandCore::Begin()
{
    begun_ = true;
    Schedule();
}

ControlPort::Answer CommandCore::Submit(const std::string& json, const std::string& from)
{
    auto read = ReadCommand(json);
    if (const CommandError* error = std::get_if<CommandError>(&read)) {
        LogWarning(LogTopic::Control, "command from " + from + " refused: " + error->message);
        Json fields{{"error", error->message}};
        if (!error->field.empty())
            fields["field"] = error->field;
        return {Outcome::Refused, AnswerJson(false, IdOf(json), fields)};
    }
    return SubmitCommand(std::get<Command>(std::move(read)), from, ShowOrigin::Control);
}

ControlPort::Answer CommandCore::SubmitCommand(Command command, const std::string& from, ShowOrigin origin)
{
    if (command.kind == Command::Kind::Status)
        return {Outcome::Answered, AnswerJson(true, command.id, Json{{"status", Status()}})};
    if (!open_ && StartsShows(command)) {
        const std::string why = "the booth is closed" + (nextChange_.empty() ? std::string() : " until " + nextChange_);
        LogInfo(LogTopic::Control, "command from " + from + " refused: " + why);
        Json fields{{"error", why}};
        fields["open_at"] = nextChange_.empty() ? Json() : Json(nextChange_);
        return {Outcome::Closed, AnswerJson(false, command.id, fields)};
    }
    if (command.kind == Command::Kind::Stop && !queue_.empty()) {
        LogInfo(LogTopic::Control, "stop from " + from + " drops " + std::to_string(queue_.size()) + " waiting command" +
                                       (queue_.size() == 1 ? "" : "s"));
        queue_.clear();
    }
    if (queue_.size() >= kQueueLimit) {
        LogWarning(LogTopic::Control, "command from " + from + " refused: " + std::to_string(kQueueLimit) + " commands wait");
        return {Outcome::Busy,
                AnswerJson(false, command.id, Json{{"error", "busy: " + std::to_string(kQueueLimit) + " commands wait"}})};
    }
    LogInfo(LogTopic::Control, "command from " + from + ": " + DescribeCommand(command) +
                                   (command.id.empty() ? "" : " (id " + command.id + ")"));
    const std::string id = command.id;
    queue_.push_back({std::move(command), from, origin});
    const std::size_t position = queue_.size();
    Changed();
    Schedule();
    return {Outcome::Accepted, AnswerJson(true, id, Json{{"queued", position}})};
}

void CommandCore::CarryOutNow(Command command, const std::string& from, ShowOrigin origin)
{
    if (!open_ && StartsShows(command)) {
        LogInfo(LogTopic::Control, "command from " + from + " refused: the booth is closed");
        return;
    }
    LogInfo(LogTopic::Control, "command from " + from + " at its instant: " + DescribeCommand(command) +
                                   (command.id.empty() ? "" : " (id " + command.id + ")"));
    if (StartsShows(command) && playlist_)
        EndPlaylist("the playlist ends for " + DescribeCommand(command));
    queue_.push_front({std::move(command), from, origin, true});
    if (StartsShows(queue_.front().command))
        runner_.AbandonShows();
    Changed();
    Schedule();
}

ControlPort::Answer CommandCore::Reload(const std::string& from)
{
    LogInfo(LogTopic::Control, "reload of the settings asked by " + from);
    const std::string error = settings_.reload ? settings_.reload() : std::string("this booth has no settings to reload");
    if (!error.empty())
        return {Outcome::Refused, AnswerJson(false, {}, Json{{"error", error}})};
    return {Outcome::Answered, AnswerJson(true, {}, Json::object())};
}

void CommandCore::ApplySettings(ReloadedSettings settings)
{
    settings_.guests = std::move(settings.guests);
    if (settings.font) {
        Command font;
        font.kind = Command::Kind::Font;
        font.font = *settings.font;
        queue_.push_back({std::move(font), "the settings"});
    }
    if (settings.playlist && open_) {
        Command playlist;
        playlist.kind = Command::Kind::Playlist;
        playlist.list = settings.playlist->items;
        playlist.loop = settings.playlist->loop;
        playlist.listText = PlaylistText(playlist.list);
        queue_.push_back({std::move(playlist), "the settings", ShowOrigin::CommandLine});
    }
    Changed();
    Schedule();
}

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

void CommandCore::Step()
{
    scheduled_ = false;
    // A show running (this step was handled inside one of its turns or pauses) or a step
    // already carrying something out: the show's end schedules the next step.
    if (stepping_ || showDepth_ > 0 || Application->Terminated())
        return;
    stepping_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{stepping_};
    if (!queue_.empty()) {
        const Entry entry = std::move(queue_.front());
        queue_.pop_front();
        Changed();
        CarryOut(entry);
    } else if (const std::shared_ptr<PlaylistRun> playlist = playlist_) {
        if (!playlist->PlayNext() && playlist_ == playlist)
            playlist_.reset();
    } else {
        return;
    }
    Changed();
    if (!queue_.empty() || playlist_)
        Schedule();
}

void CommandCore::CarryOut(const Entry& entry)
{
    const Command& command = entry.command;
    LogInfo(LogTopic::Control, "carrying out " + DescribeCommand(command) + " from " + entry.from);
    if (StartsShows(command) && playlist_)
        EndPlaylist("the playlist ends for " + DescribeCommand(command));
    if (StartsShows(command) && repeatClearedForWaiting_) {
        repeatClearedForWaiting_ = false;
        form_.chkRepeat->SetChecked(true);
    }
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
        repeatClearedForWaiting_ = false;
        form_.chkRepeat->SetChecked(false);
        if (playlist_)
            EndPlaylist("the playlist ends: stop");
        break;
    case Command::Kind::Status: break;
    }
}

void CommandCore::EndPlaylist(const std::string& why)
{
    LogInfo(LogTopic::Show, why);
    // A step playing an item holds the playlist until the item ends.
    playlist_.reset();
}

void CommandCore::ActAtTurn()
{
    while (!queue_.empty()) {
        const Command& head = queue_.front().command;
        if (head.kind == Command::Kind::Repeat || head.kind == Command::Kind::Font || head.kind == Command::Kind::Stop) {
            const Entry entry = std::move(queue_.front());
            queue_.pop_front();
            CarryOut(entry);
            Changed();
            continue;
        }
        // A command that starts shows waits for the running one; a repeating banner is asked to
        // end at the end of its cycle, as a person clearing Repeat would. One carried out at its
        // instant has abandoned the show already.
        if (queue_.front().now)
            break;
        if (running_ && running_->turnsPerCycle > 0 && form_.chkRepeat->Checked()) {
            LogInfo(LogTopic::Control, "Repeat cleared: the running show ends with its cycle for " + DescribeCommand(head));
            repeatClearedForWaiting_ = !playlist_;
            form_.chkRepeat->SetChecked(false);
            Changed();
        }
        if (playlist_)
            EndPlaylist("the playlist ends for " + DescribeCommand(head));
        break;
    }
}

void CommandCore::ShowStarted(const std::string& caption, ShowOrigin origin)
{
    if (showDepth_++ > 0)
        return;
    RunningShow show{{}, Big5ToUtf8(caption), origin, std::chrono::system_clock::now()};
    if (const std::optional<ShowId> id = ShowCaptioned(form_, caption)) {
        show.name = ShowName(*id);
        show.turnsPerCycle = TurnsPerCycle(*id);
    }
    running_ = show;
    Changed();
}

void CommandCore::ShowTurned(int turn)
{
    if (showDepth_ == 1 && running_)
        running_->turn = turn;
    ActAtTurn();
}

void CommandCore::ShowEnded()
{
    if (showDepth_ == 0 || --showDepth_ > 0)
        return;
    running_.reset();
    Changed();
    Schedule();
}

std::string CommandCore::StatusJson() { return Dump(Status()); }

nlohmann::json CommandCore::Status()
{
    Json status{
        {"version", settings_.version},
        {"booth", settings_.boothId},
        {"uptime", std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_).count()},
        {"repeat", form_.chkRepeat->Checked()},
        {"guest_title", Big5ToUtf8(form_.cBoxGuest->Text())},
        {"screen", settings_.screen ? settings_.screen() : std::string()},
        {"zoom", settings_.zoom ? settings_.zoom() : 1.0},
        {"open", open_},
        {"next_change", nextChange_.empty() ? Json() : Json(nextChange_)},
    };
    if (running_) {
        Json show{{"name", running_->name},
                  {"caption", running_->caption},
                  {"started_by", OriginName(running_->origin)},
                  {"started_at", IsoUtc(running_->startedAt)}};
        show["cycle"] = running_->turnsPerCycle > 0 ? Json(running_->turn / running_->turnsPerCycle + 1) : Json();
        status["show"] = show;
    } else {
        status["show"] = nullptr;
    }
    if (playlist_) {
        status["playlist"] = Json{{"list", PlaylistText(playlist_->Items().items)},
                                  {"loop", playlist_->Items().loop},
                                  {"position", playlist_->Position()},
                                  {"length", playlist_->Items().items.size()},
                                  {"round", playlist_->Round()},
                                  {"started_by", OriginName(playlist_->Origin())}};
    } else {
        status["playlist"] = nullptr;
    }
    const TFont& font = form_.FontDialog1->Font;
    status["font"] = Json{{"face", Big5ToUtf8(font.Name())}, {"height", font.Height()}, {"color", ColourName(font.Color())}};
    status["frames"] = Json{{"presented", settings_.framesPresented ? settings_.framesPresented() : 0},
                            {"late", settings_.lateFrames ? settings_.lateFrames() : 0}};
    status["screen_awake"] = settings_.screenAwake ? settings_.screenAwake() : std::string();
    Json queue = Json::array();
    for (const Entry& entry : queue_) {
        Json item{{"command", DescribeCommand(entry.command)}, {"from", entry.from}};
        if (!entry.command.id.empty())
            item["id"] = entry.command.id;
        queue.push_back(item);
    }
    status["queue"] = queue;
    return status;
}

std::string CommandCore::InfoJson()
{
    Json shows = Json::array();
    for (const ShowId show : {ShowId::Clock, ShowId::Falling, ShowId::Banner, ShowId::President, ShowId::Guest})
        shows.push_back(Json{{"name", ShowName(show)}, {"caption", Big5ToUtf8(ButtonFor(form_, show)->Caption())}});
    Json guests = Json::array();
    for (const std::string& title : settings_.guests)
        guests.push_back(Big5ToUtf8(title));
    Json colours = Json::array();
    for (const NamedColour& colour : kClassicColours)
        colours.push_back(ColourName(colour.colour));
    return Dump(Json{{"shows", shows},
                     {"guests", guests},
                     {"faces", InstalledFaces()},
                     {"colors", colours},
                     {"repeat_caption", Big5ToUtf8(form_.chkRepeat->Caption())}});
}

TForm& CommandCore::Screen() { return form_; }

void CommandCore::AddStatusListener(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

void CommandCore::Changed()
{
    for (const auto& listener : listeners_)
        listener();
}
