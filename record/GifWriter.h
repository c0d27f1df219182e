#pragma once
#include "platform/canvas/Rect.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct GifFileType;

// Writes a looping animated GIF one frame at a time. Each frame carries only the rectangle
// that changed since the frame before it (drawn over what was there), with a palette built
// from that rectangle's own colours: up to 256 of them exactly; past that the most frequent
// ones, the others going to their nearest, and never a coloured pixel to pure white.
class GifWriter {
public:
    // Where the file's bytes go; false when they could not be written.
    using Sink = std::function<bool(const void* bytes, std::size_t size)>;

    GifWriter() = default;
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // Starts the file; false (with `error`) when it cannot be written.
    bool Open(Sink sink, int width, int height, std::string& error);
    // Adds a frame shown for `delayCentiseconds`: `pixels` is the whole picture (0x00RRGGBB,
    // width x height, rows top first); it differs from the frame before only within `changed`
    // (ignored for the first frame, which is written whole).
    bool Add(const std::uint32_t* pixels, const TRect& changed, int delayCentiseconds, std::string& error);
    // Ends the file; false (with `error`) when it could not be completed.
    bool Close(std::string& error);
    // Writes nothing more, not even when destroyed: the file is being given up.
    void Discard() { discarded_ = true; }

private:
    static int Write(GifFileType* gif, const unsigned char* bytes, int size);

    Sink sink_;
    GifFileType* gif_ = nullptr;
    int width_ = 0, height_ = 0;
    bool first_ = true;
    bool discarded_ = false;
    // The picture of the frame before, to find the exact rectangle that changed.
    std::vector<std::uint32_t> previous_;
};
