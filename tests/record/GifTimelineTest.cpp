/*
 * Checks how picture times in milliseconds become GIF frames timed in hundredths of a second.
 * Resample hands GifTimeline each picture's start and end in order, then the end of the whole, and
 * collects the frames and delays it reports. A frame's delay is known only once a later step
 * closes it or Finish ends the timeline.
 */
#include "record/GifTimeline.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Which pictures of a timeline start GIF frames, at which hundredth, and the delays.
struct Resampled {
    std::vector<std::pair<int, long>> frames;  // (picture, start in hundredths)
    std::vector<int> delays;
};

Resampled Resample(const std::vector<double>& boundariesMs)
{
    GifTimeline timeline;
    Resampled out;
    long startCs = 0;
    for (std::size_t i = 0; i + 1 < boundariesMs.size(); ++i) {
        const GifTimeline::Step step = timeline.Add(boundariesMs[i], boundariesMs[i + 1]);
        // The closed delay belongs to the frame before, so it moves startCs on before this
        // picture's frame is noted: in the pauses case, closing 10 puts picture 1 at 10.
        if (step.closedDelayCs) {
            out.delays.push_back(*step.closedDelayCs);
            startCs += *step.closedDelayCs;
        }
        if (step.starts)
            out.frames.push_back({int(i), startCs});
    }
    const GifTimeline::Ending ending = timeline.Finish(boundariesMs.back());
    // A dropped last picture leaves its time to the frame before: with {0, 100, 108} the closed
    // delay of 10 grows by 1 to 11.
    if (ending.dropLast) {
        out.frames.pop_back();
        out.delays.back() += ending.lastDelayCs;
    } else {
        out.delays.push_back(ending.lastDelayCs);
    }
    return out;
}

TEST(GifTimeline, FramesStartOnTheFirstHundredthOfTheirPictureAtLeastTwoApart)
{
    const double r = 1000.0 / 60.0;
    struct Case {
        const char* name;
        std::vector<double> boundaries;  // the pictures' starts, then the end
        std::vector<std::pair<int, long>> frames;
        std::vector<int> delays;
    };
    // At 60 a second picture 4 starts its frame at 8, so the next can start at 10 at the earliest.
    // Picture 5 is over by then, at 100 ms, and picture 6 takes that place.
    const Case cases[] = {
        {"60 a second: every sixth picture left out", {0, r, 2 * r, 3 * r, 4 * r, 5 * r, 6 * r, 7 * r},
         {{0, 0}, {1, 2}, {2, 4}, {3, 6}, {4, 8}, {6, 10}}, {2, 2, 2, 2, 2, 2}},
        {"pauses keep their lengths", {0, 100, 300, 1500}, {{0, 0}, {1, 10}, {2, 30}}, {10, 20, 120}},
        {"a picture starting between hundredths starts its frame at the next", {0, 30, 61.5, 100},
         {{0, 0}, {1, 3}, {2, 7}}, {3, 4, 3}},
        {"a last picture under 2 hundredths is left out, the one before lasting to the end", {0, 100, 108},
         {{0, 0}}, {11}},
        {"a last picture of 2 hundredths stays", {0, 100, 100 + r}, {{0, 0}, {1, 10}}, {10, 2}},
        {"one short picture alone still lasts 2 hundredths", {0, r}, {{0, 0}}, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Resampled out = Resample(c.boundaries);
        EXPECT_EQ(out.frames, c.frames);
        EXPECT_EQ(out.delays, c.delays);
    }
}

}  // namespace
