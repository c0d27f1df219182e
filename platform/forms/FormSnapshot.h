#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TForm;

// The pixels of a form's client area as it shows them (its backing image with the controls
// over it, at the backing image's fine resolution), copied on the GUI thread so that they can
// be encoded on any other thread while the shows draw on. Never a grab of the screen, which a
// Wayland compositor does not allow.
// A copy's pixels go back to a small store when it goes away, and the next copy reuses them:
// copies a few a second neither fault fresh pages in on the GUI thread nor leave the
// allocator's heaps growing.
struct PixelCopy {
    std::vector<std::uint32_t> pixels;  // 0x??RRGGBB, rows top first, `width` apart
    int width = 0, height = 0;

    PixelCopy() = default;
    PixelCopy(PixelCopy&&) noexcept = default;
    PixelCopy& operator=(PixelCopy&&) noexcept = default;
    PixelCopy(const PixelCopy&) = delete;
    PixelCopy& operator=(const PixelCopy&) = delete;
    ~PixelCopy();
};

PixelCopy CopyClientArea(const TForm& form);

// The copy as PNG bytes, scaled smoothly to `width` pixels wide (from 16 to the copy's own
// width) and the height that keeps its proportions. Empty for an empty copy.
std::string SnapshotPng(const PixelCopy& copy, int width);
