/*
 * Plays one playlist item for each call of PlayNext, which clicks the show's button through the
 * runner and returns when the show has ended. `next_` and `nextGuest_` carry the place in the list
 * and in the titles from call to call. CutRunningItem acts while PlayNext is still inside the run:
 * it only sets `cut_`, which PlayNext reads afterwards to step back.
 */
#include "control/PlaylistRun.h"

#include "control/BannerCycles.h"
#include "main_form/MainForm.h"
#include "platform/base/Big5.h"
#include "platform/base/Log.h"
#include "platform/runtime/Application.h"

#include <optional>

PlaylistRun::PlaylistRun(TForm1& form, ShowRunner& runner, Plan plan, ShowOrigin origin)
    : form_(form), runner_(runner), plan_(std::move(plan)), origin_(origin)
{
}

PlaylistRun::~PlaylistRun() { Finish(); }

void PlaylistRun::Finish()
{
    // The flag pairs each hold with one release, so the destructor may call this again after the
    // list has ended.
    if (holding_) {
        holding_ = false;
        runner_.ReleaseScreenAwake();
    }
}

void PlaylistRun::CutRunningItem()
{
    // `playing_` is nonzero only during the run, so a cut that comes between items changes
    // nothing.
    if (playing_)
        cut_ = true;
}

bool PlaylistRun::PlayNext()
{
    if (plan_.items.empty() || (Application && Application->Terminated())) {
        Finish();
        return false;
    }
    if (!holding_) {
        holding_ = true;
        runner_.HoldScreenAwake();
    }
    // Where the playlist stands before this item: where a cut item plays again from.
    const std::size_t itemIndex = next_, guestIndex = nextGuest_;
    cut_ = false;
    const PlaylistItem& item = plan_.items[next_];
    const bool counted = item.cycles || plan_.items.size() > 1;
    std::string what = std::string(ShowName(item.show));
    std::optional<BannerCycles> cycles;
    if (const std::optional<BannerShow> banner = BannerShowOf(item.show); banner && counted) {
        cycles.emplace(form_, *banner, item.cycles.value_or(1));
        what += ", " + std::to_string(item.cycles.value_or(1)) + (item.cycles.value_or(1) == 1 ? " cycle" : " cycles");
    }
    if (item.show == ShowId::Guest && !plan_.guests.empty()) {
        // The index only grows and the remainder picks the title: with three titles the fourth
        // guest item takes the first again. This also stays in range after SetGuests changes their
        // number.
        const std::string& title = plan_.guests[nextGuest_++ % plan_.guests.size()];
        form_.cBoxGuest->SetText(title);
        what += ", " + Big5ToUtf8(title);
    }
    const std::string label = "playlist item " + std::to_string(next_ + 1) + " of " + std::to_string(plan_.items.size());
    LogInfo(LogTopic::Show, label + ": " + what);
    playing_ = next_ + 1;
    // Both lambdas refer to locals of this call, so the runner must not keep them once it returns.
    runner_.RunUnattended([this, &item] { ButtonFor(form_, item.show)->Click(); }, origin_,
                          [&cycles](int turn) {
                              if (cycles)
                                  cycles->Turned(turn);
                          });
    playing_ = 0;
    if (Application && Application->Terminated()) {
        Finish();
        return false;
    }
    if (cut_) {
        cut_ = false;
        next_ = itemIndex;
        nextGuest_ = guestIndex;
        LogInfo(LogTopic::Show, label + " was cut short; it plays again after what waits");
        return true;
    }
    LogInfo(LogTopic::Show, label + " ended");
    if (++next_ < plan_.items.size())
        return true;
    // `nextGuest_` is not reset with `next_`: a looping list with one guest item and three titles
    // shows another title each round.
    next_ = 0;
    if (!plan_.loop) {
        LogInfo(LogTopic::Show, "the playlist is over");
        Finish();
        return false;
    }
    LogInfo(LogTopic::Show, "the playlist starts again (round " + std::to_string(++round_) + ")");
    return true;
}
