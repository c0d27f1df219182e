#pragma once
#include "remote/hall/IsoInstant.h"
#include "control/ShowOptions.h"

#include <chrono>

// Banner shows started in step on several booths stay in step while they repeat: each booth
// starts every cycle at the show's instant plus a whole number of cycle lengths, so that what
// one booth's frames lose or gain over a cycle never adds up.

// The length of a cycle of `show` in step: its frames at the display's refresh and 5 % more,
// so that a cycle with a few late frames still ends before its successor's instant (the booth
// holds the last picture until then). Zero for a show that does not run in cycles.
std::chrono::milliseconds InStepCycleLength(ShowId show);

// When the cycle after one ending `now` starts: the first instant `anchor` + k × `length` (k a
// whole number) not before `now`; a cycle that overran an instant by less than `grace` starts
// at once instead of waiting for the next.
Instant NextCycleStart(Instant anchor, std::chrono::milliseconds length, Instant now, std::chrono::milliseconds grace);
