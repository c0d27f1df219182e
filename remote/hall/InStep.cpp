/*
 * Computes when a repeating show's cycles start, on a grid of whole cycle lengths counted from an
 * anchor.
 */
#include "remote/hall/InStep.h"

#include "platform/base/DisplayRefresh.h"
#include "shows/BannerShows.h"

#include <algorithm>
#include <cmath>

std::chrono::milliseconds InStepCycleLength(ShowId show)
{
    const std::optional<BannerShow> banner = BannerShowOf(show);
    if (!banner)
        return std::chrono::milliseconds(0);
    // The small subtraction keeps rounding noise just above a whole millisecond from costing
    // another one.
    return std::chrono::milliseconds(static_cast<long long>(std::ceil(CycleShapeOf(*banner).frames * 1.05 * 1000.0 / kRefreshesPerSecond - 1e-6)));
}

Instant NextCycleStart(Instant anchor, std::chrono::milliseconds length, Instant now, std::chrono::milliseconds grace)
{
    if (length.count() <= 0)
        return now;
    // The first instant after the anchor that is not more than `grace` behind `now`.
    const long long behind = (now - grace - anchor).count();
    // Rounds up: with length 1000 and grace 100, a `now` 2050 past the anchor gives 2 and starts
    // at once; 2150 gives 3 and waits.
    const long long whole = behind <= 0 ? 1 : std::max(1LL, (behind + length.count() - 1) / length.count());
    const Instant next = anchor + whole * length;
    return next < now ? now : next;
}
