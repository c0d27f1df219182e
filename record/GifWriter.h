#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct GifFileType;

// Writes a looping animated GIF one frame at a time. Each frame carries only the rectangle
// that changed since the frame before it (drawn over what was there), with a palette built
// from that rectangle's own colours: up to 256 of them exactly; past that the most frequent
// ones, the others going to their nearest, and never a coloured pixel to pure white.
class GifWriter {
public:
    GifWriter() = default;
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Starts the file; false (with `error`) when it cannot be written.
    bool Open(const std::string& path, int width, int height, std::string& error);
    // Adds a frame (0x00RRGGBB, rows top first) shown for `delayCentiseconds`.
    bool Add(const std::vector<std::uint32_t>& pixels, int delayCentiseconds, std::string& error);
    // Ends the file; false (with `error`) when it could not be completed.
    bool Close(std::string& error);

private:
    GifFileType* gif_ = nullptr;
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> previous_;
};
