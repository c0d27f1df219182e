/*
 * Turns running totals into their change over a sliding window by keeping spaced samples of them.
 */
#include "remote/hall/RecentFrames.h"

RecentFrames::Share RecentFrames::Sample(Instant now, long presented, long late)
{
    // A total or clock that went back would give negative differences, so counting starts afresh.
    if (!points_.empty() && (presented < points_.back().presented || late < points_.back().late || now < points_.back().at))
        points_.clear();
    while (!points_.empty() && now - points_.front().at > kWindow)
        points_.pop_front();
    if (points_.empty() || now - points_.back().at >= kSampleEvery)
        points_.push_back(Point{now, presented, late});
    const Point& oldest = points_.front();
    return Share{presented - oldest.presented, late - oldest.late,
                 std::chrono::duration_cast<std::chrono::seconds>(now - oldest.at).count()};
}
