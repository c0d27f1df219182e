#include "app/BoothHours.h"

#include "control/CommandCore.h"
#include "main_form/MainForm.h"
#include "platform/base/Log.h"
#include "platform/base/ZoneRules.h"
#include "platform/session/DisplaySleep.h"

#include <algorithm>

namespace {

// The longest the timer waits before weighing the hours again, whatever they say: a clock set
// anew or a machine woken from suspend is noticed within it.
constexpr std::chrono::milliseconds kLongestWait{60000};

}  // namespace

BoothHours::BoothHours(TForm1& form, CommandCore& core, DisplaySleep& sleep, std::unique_ptr<ZoneRules> zone, Clock now)
    : form_(form), core_(core), sleep_(sleep), zone_(std::move(zone)), now_(std::move(now)),
      cover_(form, [this] {
          // A person at the closed booth: the window as always, for a while.
          uncoveredByPerson_ = true;
          sleep_.Wake();
          LogInfo(LogTopic::Program, "a click on the closed booth: the window shows for " +
                                         std::to_string(kUncoveredFor.count()) + " s");
          uncovered_.StartIn(kUncoveredFor);
      }),
      check_([this] { Check(); }),
      uncovered_([this] {
          uncoveredByPerson_ = false;
          CoverWhenIdle();
      })
{
    coreChanged_ = core_.OnStatusChanged([this] {
        // A show that ran at closing, or one a person started on the closed booth, has ended.
        if (checked_ && !core_.Open() && !uncoveredByPerson_)
            CoverWhenIdle();
    });
}

bool BoothHours::Open() const { return core_.Open(); }

BoothHours::~BoothHours() = default;

void BoothHours::SetHours(OpeningHours hours)
{
    hours_ = std::move(hours);
    LogInfo(LogTopic::Program, hours_.AlwaysOpen() ? std::string("opening hours: always open")
                                                   : "opening hours: " + HoursText(hours_.ranges) +
                                                         (hours_.closed.empty() ? "" : "; closed " + ClosedDatesText(hours_.closed)));
    if (checked_)
        Check();
}

void BoothHours::Check()
{
    const auto now = now_();
    const std::int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const OpenState state = OpenStateAt(hours_, seconds, *zone_);
    const std::string next = state.nextChange ? IsoLocal(*state.nextChange, *zone_) : std::string();
    const bool first = !checked_;
    const bool changed = first || core_.Open() != state.open;
    checked_ = true;
    if (changed) {
        if (state.open) {
            if (!hours_.AlwaysOpen())
                LogInfo(LogTopic::Program, "the booth opens" + (next.empty() ? std::string() : "; it closes at " + next));
            core_.SetOpen(true, next);
            Opened(first);
        } else {
            LogInfo(LogTopic::Program, "the booth closes" + (next.empty() ? std::string("") : "; it opens at " + next));
            core_.SetOpen(false, next);
            Close();
        }
    } else {
        core_.SetOpen(state.open, next);
    }
    auto wait = kLongestWait;
    if (state.nextChange) {
        const auto until = std::chrono::system_clock::time_point(std::chrono::seconds(*state.nextChange)) - now;
        wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(until), std::chrono::milliseconds(0),
                          kLongestWait);
    }
    check_.StartIn(wait);
}

void BoothHours::Close()
{
    uncoveredByPerson_ = false;
    uncovered_.Stop();
    CoverWhenIdle();
}

void BoothHours::Opened(bool atStart)
{
    uncoveredByPerson_ = false;
    uncovered_.Stop();
    cover_.Uncover();
    sleep_.Wake();
    // At the start the command line's playlist starts as it always does.
    if (!atStart && playlist_)
        core_.SetPlaylist(*playlist_, ShowOrigin::Schedule);
}

void BoothHours::CoverWhenIdle()
{
    if (!checked_ || core_.Open() || core_.ShowRunning())
        return;
    if (!cover_.Covering())
        LogInfo(LogTopic::Program, "the window is black while the booth is closed");
    cover_.Cover();
    sleep_.Sleep();
}
