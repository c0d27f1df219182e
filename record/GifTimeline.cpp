#include "record/GifTimeline.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr long kLeastDelayCs = 2;
}  // namespace

GifTimeline::Step GifTimeline::Add(double startMs, double endMs)
{
    Step step;
    // The first whole hundredth in this picture at which a GIF frame may start.
    const long first = std::max(openCs_ ? *openCs_ + kLeastDelayCs : 0L, long(std::ceil(startMs / 10.0 - 1e-9)));
    if (double(first) * 10.0 >= endMs - 1e-9)
        return step;  // too short to show: the GIF frame before goes on
    if (openCs_) {
        step.closedDelayCs = int(first - *openCs_);
        several_ = true;
    }
    openCs_ = first;
    step.starts = true;
    return step;
}

GifTimeline::Ending GifTimeline::Finish(double endMs) const
{
    if (!openCs_)
        return {};
    const long remaining = std::lround(endMs / 10.0) - *openCs_;
    if (remaining < kLeastDelayCs && several_)
        return {int(remaining), true};
    return {int(std::max(kLeastDelayCs, remaining)), false};
}
