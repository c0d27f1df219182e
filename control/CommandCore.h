#pragma once
#include "control/Command.h"
#include "control/PlaylistRun.h"
#include "control/ShowRunner.h"
#include "control/ControlPort.h"
#include "platform/base/Subscription.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TForm1;

// What runs next on the booth: the commands of the control transports, queued and carried out
// at safe points, and the playlist (the command line's or a command's), one item at a time.
//
// A command acts as the panel would, through the same handlers and the same Repeat rule:
//   - when no show runs, at once (from the message loop, never inside the transport's call);
//   - while a show runs, "repeat", "font" and "stop" act at the show's next message-loop turn,
//     where a person's click on the panel is handled too; a command that starts shows waits
//     for the running show to end. When it reaches the head of the queue while a banner show
//     repeats, Repeat is cleared, as a person would clear it, so the banner ends at the end of
//     its cycle; without a playlist, Repeat is checked again when the waiting show starts;
//   - "play" and "guest" over a playlist are shown once (Repeat cleared for them), and then the
//     playlist goes on, with Repeat as it was: with the item the command cut short (a banner
//     ended early, a show the hall's instant abandoned) from its start, or else with the next;
//   - "stop" drops what waits, ends the playlist after its running item, and clears Repeat;
//   - "playlist" ends a running playlist after its item, and takes its place;
//   - a "font" sets the display font as the font chooser's OK does, without the chooser's box.
// A show (a command's, the playlist's) starts only once the window stands as the window system
// keeps it (Settings::windowSettled). Shows a command starts run unattended. Nothing is carried out before Begin: the display font
// reaches the canvases at the window's first activation. Whether the booth is open is held here
// and nowhere else.
class CommandCore : public ControlPort, public ShowEvents {
public:
    static constexpr std::size_t kQueueLimit = 64;
    // How many finished commands with an id the status tells of.
    static constexpr std::size_t kFinishedKept = 16;

    struct Settings {
        std::string version;
        std::string boothId;
        std::vector<std::string> guests;  // the titles of --guests (Big5), for playlists
        std::function<std::string()> screen;  // where the window is
        std::function<double()> zoom;
        std::function<long()> framesPresented, lateFrames;
        std::function<std::string()> screenAwake;  // how the screen is kept awake; empty: it is not
        // Reads the settings files again and hands them to ApplySettings; the error, or empty.
        std::function<std::string()> reload;
        // Whether the window stands as the window system will keep it, so that a show starting
        // now measures it as a click on it would; when not, it calls its argument from the
        // message loop once the window has settled (or has waited its longest). Null: always.
        std::function<bool(std::function<void()> settled)> windowSettled;
    };
    // What a reload of the settings changes.
    struct ReloadedSettings {
        std::vector<std::string> guests;  // Big5
        std::optional<FontSpec> font;
        std::optional<PlaylistRun::Plan> playlist;
        std::optional<bool> repeat;  // Repeat as the settings give it; nothing: as it is
    };

    CommandCore(TForm1& form, ShowRunner& runner, Settings settings);
    ~CommandCore() override;
    CommandCore(const CommandCore&) = delete;
    CommandCore& operator=(const CommandCore&) = delete;

    // Plays `plan` as a playlist started by `origin`, in place of any other, once no show runs.
    void SetPlaylist(PlaylistRun::Plan plan, ShowOrigin origin);
    // The opening hours' state, for the status: open or closed, and when that changes next
    // (ISO 8601 with the offset; empty: never). Closing drops what waits, ends the playlist
    // after its running item and clears Repeat, so that a running show ends at its next safe
    // point (a banner at its cycle's end); while closed, commands that start shows are refused
    // with the time of opening. Opening checks Repeat again as closing found it.
    void SetOpen(bool open, const std::string& nextChange);
    bool Open() const { return open_; }
    const std::string& NextChange() const { return nextChange_; }
    // The reloaded settings: the guest titles at once (the next guest show takes them); the font
    // queued, carried out at the next safe point over what commands changed since. The playlist
    // running goes on when the settings name the same shows; another one is queued (while open;
    // from its first item, with Repeat as the settings give it); one the settings no longer name
    // ends after its item.
    void ApplySettings(ReloadedSettings settings);
    bool ShowRunning() const { return running_.has_value(); }
    // From now on what waits is carried out.
    void Begin();

    // ControlPort
    Answer Submit(Command command, const std::string& from, ShowOrigin origin) override;
    Answer CarryOutNow(Command command, const std::string& from, ShowOrigin origin) override;
    Answer Reload(const std::string& from) override;
    Answer Cancel(const std::string& id, const std::string& from) override;
    BoothStatus Status() override;
    BoothInfo Info() override;
    TForm& Screen() override;
    Subscription OnStatusChanged(std::function<void()> listener) override;
    Subscription OnOpenChanged(std::function<void(bool open)> listener) override;

    // ShowEvents
    void ShowStarted(const ShowRecord& show) override;
    void ShowTurned(const ShowRecord& show, int turn) override;
    void SteeringPoint() override;
    void ShowEnded(const ShowRecord& show) override;

    std::size_t Queued() const { return queue_.size(); }

private:
    struct Entry {
        Command command;
        std::string from;
        ShowOrigin origin = ShowOrigin::Control;  // of the shows it starts
        bool now = false;  // carried out at its instant: Repeat is not cleared for it
        std::optional<bool> repeat;  // a playlist of the settings: Repeat when it starts
    };
    struct RunningShow {
        ShowRecord record;
        int turn = 0;
    };

    void Schedule();
    void Step();
    void CarryOut(const Entry& entry);
    void ActAtTurn();
    void Changed();
    // Remembers for the status what became of a command with an id.
    void Finish(const Entry& entry, BoothStatus::Fate fate, const std::string& why = {});
    // Drops everything that waits, for `why`.
    void DropQueue(const std::string& why);
    void EndPlaylist(const std::string& why);
    // The playlist's running item is cut short for a command's show: it plays again afterwards,
    // with Repeat as it is now.
    void CutPlaylistItem();

    TForm1& form_;
    ShowRunner& runner_;
    Settings settings_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::deque<Entry> queue_;
    std::deque<BoothStatus::Finished> finished_;
    std::shared_ptr<PlaylistRun> playlist_;
    std::optional<RunningShow> running_;
    bool begun_ = false;
    bool scheduled_ = false;
    bool stepping_ = false;
    // Repeat was cleared to end a repeating banner for a waiting command; checked again when
    // that command's show starts.
    bool repeatClearedForWaiting_ = false;
    // Repeat as it was before a command's show over the playlist; set again when the playlist
    // goes on.
    std::optional<bool> repeatForPlaylist_;
    bool open_ = true;
    bool repeatAtClosing_ = false;  // Repeat as closing found it, checked again at opening
    std::string nextChange_;
    Listeners<std::function<void()>> statusListeners_;
    Listeners<std::function<void(bool open)>> openListeners_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
