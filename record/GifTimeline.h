#pragma once
#include <optional>

// Resamples a recording's timeline for a GIF, whose delays are whole hundredths of a second
// and which viewers show at 10 hundredths when a delay is below 2. GIF frames start on whole
// hundredths, at least 2 apart (at most 50 frames a second); each shows the picture that is
// on the screen at its start. From a GIF frame's start the next one starts at the first
// hundredth, 2 or more later, that falls in a later picture: a faster animation is sampled at
// 50 a second, and any picture on the screen for 20 ms or more (every pause) gets a frame of
// its own. The delays add up to the timeline's length within one hundredth: when the last GIF
// frame would be shorter than 2 hundredths, it is left out (what it showed was on the screen
// for less than 20 ms) and the frame before it lasts to the end.
class GifTimeline {
public:
    struct Step {
        bool starts = false;               // the picture starts a GIF frame
        std::optional<int> closedDelayCs;  // the delay of the GIF frame it ends, if any
    };
    // The timeline's next picture, on the screen over [startMs, endMs); pictures come in
    // order, each starting where the one before ended, the first at 0.
    Step Add(double startMs, double endMs);
    // How the GIF ends, the timeline ending at `endMs`: the delay of the last GIF frame, or, when
    // `dropLast`, the frame is left out and the frame before it gets `lastDelayCs` more.
    struct Ending {
        int lastDelayCs = 0;
        bool dropLast = false;
    };
    Ending Finish(double endMs) const;

private:
    std::optional<long> openCs_;  // the start of the open GIF frame, in hundredths
    bool several_ = false;        // a GIF frame came before the open one
};
