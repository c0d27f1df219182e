#pragma once
// Pictures as the recorder keeps them: rows of 0x00RRGGBB pixels, `width` to a row, the top row
// first.
#include "platform/canvas/Rect.h"

#include <cstdint>

// The smallest rectangle within `within` (cut to the pictures, `width` x `height`) where `now`
// differs from `before`; empty where they are the same.
TRect ChangedRectangle(const std::uint32_t* now, const std::uint32_t* before, int width, int height, const TRect& within);

// Copies `area` of `from` into the same place of `to`; both pictures are `width` wide.
void CopyArea(std::uint32_t* to, const std::uint32_t* from, int width, const TRect& area);
