#pragma once
#include "control/OpeningHours.h"
#include "control/PlaylistRun.h"
#include "platform/base/Subscription.h"
#include "platform/forms/BlackCover.h"
#include "platform/runtime/OneShotTimer.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class CommandCore;
class DisplaySleep;
class TForm1;
class ZoneRules;

// Keeps the booth's opening hours. At closing the command core is told (what waits is dropped,
// the playlist and a repeating banner end at their next safe point); once no show runs the
// window turns black without a pointer and the display is put to sleep. A click on the black
// window shows it as always (the display woken) for two minutes, or until the show it starts
// ends. At opening the display wakes, the window shows again, and the booth's playlist starts
// from its first item. Each change is logged and told to the status.
class BoothHours {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    static constexpr std::chrono::seconds kUncoveredFor{120};

    BoothHours(TForm1& form, CommandCore& core, DisplaySleep& sleep, std::unique_ptr<ZoneRules> zone,
               Clock now = [] { return std::chrono::system_clock::now(); });
    ~BoothHours();
    BoothHours(const BoothHours&) = delete;
    BoothHours& operator=(const BoothHours&) = delete;

    // The hours, weighed again at once.
    void SetHours(OpeningHours hours);
    // What opening starts (ShowOrigin::Schedule); none: nothing.
    void SetPlaylist(std::optional<PlaylistRun::Plan> plan) { playlist_ = std::move(plan); }
    // Weighs the hours now, acts on a change and sets the timer for the next one.
    void Check();
    bool Open() const;
    bool Covered() const { return cover_.Covering(); }

private:
    void Close();
    void Opened(bool atStart);
    void CoverWhenIdle();

    TForm1& form_;
    CommandCore& core_;
    DisplaySleep& sleep_;
    std::unique_ptr<ZoneRules> zone_;
    Clock now_;
    OpeningHours hours_;
    std::optional<PlaylistRun::Plan> playlist_;
    bool checked_ = false;  // the hours were weighed once (the booth's open state is the core's)
    bool uncoveredByPerson_ = false;
    BlackCover cover_;
    Subscription coreChanged_;
    OneShotTimer check_;
    OneShotTimer uncovered_;
};
