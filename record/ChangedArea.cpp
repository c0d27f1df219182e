/*
 * Finds a rectangle around the pixels in which two frames differ, and copies a rectangle between
 * frames at the same place. Frames are rows of 32-bit pixels, `width` apart without padding.
 */
#include "record/ChangedArea.h"

#include <cstddef>
#include <cstring>

TRect ChangedRectangle(const std::uint32_t* now, const std::uint32_t* before, int width, int height, const TRect& within)
{
    const TRect rows = Intersection(within, Rect(0, 0, width, height));
    TRect changed{0, 0, 0, 0};
    for (int y = rows.Top; y < rows.Bottom; ++y) {
        const std::uint32_t* a = now + std::size_t(y) * std::size_t(width);
        const std::uint32_t* b = before + std::size_t(y) * std::size_t(width);
        if (std::memcmp(a + rows.Left, b + rows.Left, std::size_t(WidthOf(rows)) * sizeof *a) == 0)
            continue;
        // Only the ends of a changed row matter: from the left to its first change, from the
        // right to its last.
        int first = rows.Left, last = rows.Right - 1;
        // Neither loop needs a bound, as memcmp has found a difference in this row. Changes at 3
        // and 7 give the columns 3 to 8, the right edge being exclusive.
        while (a[first] == b[first])
            ++first;
        while (a[last] == b[last])
            --last;
        changed = Union(changed, Rect(first, y, last + 1, y + 1));
    }
    return changed;
}

void CopyArea(std::uint32_t* to, const std::uint32_t* from, int width, const TRect& area)
{
    for (int y = area.Top; y < area.Bottom; ++y) {
        const std::size_t row = std::size_t(y) * std::size_t(width) + std::size_t(area.Left);
        // Nothing is clipped here: `area` must lie within both frames.
        std::memcpy(to + row, from + row, std::size_t(WidthOf(area)) * sizeof *from);
    }
}
