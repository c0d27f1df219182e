#pragma once
#include "remote/hall/IsoInstant.h"

#include <chrono>
#include <deque>

// The frames a booth presented, and how many of them late, over about its last 10 minutes, from
// its running counts sampled whenever it publishes its status. A sample is kept at most every
// 10 s, so at most 61 are held whatever the rate of statuses.
class RecentFrames {
public:
    static constexpr std::chrono::minutes kWindow{10};
    static constexpr std::chrono::seconds kSampleEvery{10};

    struct Share {
        long presented = 0, late = 0;
        long long seconds = 0;  // how far back the figures reach: kWindow once the booth ran that long
    };
    // The counts at `now` (since the booth started); the frames since the oldest sample at most
    // kWindow old. Counts that went down (a restart of the counting) start the window afresh.
    Share Sample(Instant now, long presented, long late);

private:
    struct Point {
        Instant at;
        long presented, late;
    };
    std::deque<Point> points_;  // oldest first
};
