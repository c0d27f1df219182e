#pragma once
#include "remote/hall/IsoInstant.h"

#include <chrono>
#include <optional>

// When a booth publishes its thumbnail: when the hall asks (a page that shows it is open), and
// at most every kEvery however often it asks, so that a hall whose page is closed costs the
// broker nothing and an open one a picture per booth every 10 s.
class ThumbnailPace {
public:
    static constexpr std::chrono::seconds kEvery{10};

    // The hall asked at `now`: how long until the thumbnail goes (zero: at once), or nothing when
    // one is already due then.
    std::optional<std::chrono::milliseconds> Asked(Instant now);
    // The thumbnail went at `now`.
    void Sent(Instant now);

private:
    std::optional<Instant> last_;  // when the last one went
    bool due_ = false;             // one waits for its time
};
