#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TForm;

// The pixels of a form's client area as it shows them (its backing image with the controls
// over it, at the backing image's fine resolution), copied on the GUI thread so that they can
// be encoded on any other thread while the shows draw on. Never a grab of the screen, which a
// Wayland compositor does not allow.
struct PixelCopy {
    std::vector<std::uint32_t> pixels;  // 0x??RRGGBB, rows top first, `width` apart
    int width = 0, height = 0;
};

PixelCopy CopyClientArea(const TForm& form);

// The copy as PNG bytes, scaled smoothly to `width` pixels wide (from 16 to the copy's own
// width) and the height that keeps its proportions. Empty for an empty copy.
std::string SnapshotPng(const PixelCopy& copy, int width);
