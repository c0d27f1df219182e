#pragma once
#include <chrono>

// The display refresh the program paces its animation frames to: 60 per second. The live
// window presents at most one frame per refresh, and a recording on the virtual clock shows
// each frame for one refresh at least.
inline constexpr double kRefreshesPerSecond = 60.0;
inline constexpr double kRefreshMs = 1000.0 / kRefreshesPerSecond;

inline constexpr std::chrono::steady_clock::duration RefreshPeriod()
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(1.0 / kRefreshesPerSecond));
}
