/*
 * Checks the search for the rectangle that bounds all differences between two pictures, and the
 * copy of one rectangle from a picture to another of the same width. Pictures are 32-bit pixels
 * stored row by row, with pixel (x, y) at y * width + x. Rectangles leave out their right and
 * bottom edges.
 */
#include "record/ChangedArea.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The smallest rectangle where two pictures differ, looked for only within the rectangle given
// (cut to the picture), and a copy of an area that leaves the rest alone.
TEST(ChangedArea, TheSmallestRectangleOfDifferencesWithinTheGivenOne)
{
    constexpr int kWidth = 8, kHeight = 6;
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> changed;  // pixels (x, y) that differ
        TRect within;
        TRect expected;
    };
    // Changes at (1, 1) and (6, 4) give Rect(1, 1, 7, 5), one past the last differing column and
    // row. Rect(4, -3, 20, 3) is cut to columns 4 to 7 and rows 0 to 2, which still holds (7, 1).
    const Case cases[] = {
        {"nothing differs", {}, Rect(0, 0, kWidth, kHeight), Rect(0, 0, 0, 0)},
        {"one pixel", {{3, 2}}, Rect(0, 0, kWidth, kHeight), Rect(3, 2, 4, 3)},
        {"corners span the rectangle", {{1, 1}, {6, 4}}, Rect(0, 0, kWidth, kHeight), Rect(1, 1, 7, 5)},
        {"rows differ at different ends", {{0, 0}, {7, 5}, {4, 3}}, Rect(0, 0, kWidth, kHeight), Rect(0, 0, 8, 6)},
        {"a difference outside what is given is not looked at", {{7, 5}, {2, 2}}, Rect(0, 0, 4, 4), Rect(2, 2, 3, 3)},
        {"a rectangle beyond the picture is cut to it", {{7, 1}}, Rect(4, -3, 20, 3), Rect(7, 1, 8, 2)},
        {"an empty rectangle finds nothing", {{3, 3}}, Rect(3, 3, 3, 6), Rect(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> before(kWidth * kHeight, 0x00FFFFFF), now = before;
        for (const auto& [x, y] : c.changed)
            now[std::size_t(y * kWidth + x)] = 0x00FF0000;
        const TRect found = ChangedRectangle(now.data(), before.data(), kWidth, kHeight, c.within);
        // When nothing is found only emptiness counts, not where the empty rectangle lies.
        if (IsEmpty(c.expected)) {
            EXPECT_TRUE(IsEmpty(found));
        } else {
            EXPECT_EQ(found, c.expected);
        }
    }

    std::vector<std::uint32_t> to(kWidth * kHeight, 0), from(kWidth * kHeight);
    // Each source pixel has a value of its own and none is 0, so a pixel taken from the wrong
    // place, or not copied, shows.
    for (std::size_t i = 0; i < from.size(); ++i)
        from[i] = std::uint32_t(i + 1);
    CopyArea(to.data(), from.data(), kWidth, Rect(2, 1, 5, 3));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            EXPECT_EQ(to[std::size_t(y * kWidth + x)], inside ? from[std::size_t(y * kWidth + x)] : 0u) << x << "," << y;
        }
}

}  // namespace
