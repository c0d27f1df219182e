#pragma once
#include "platform/canvas/Rect.h"

#include <cstdint>
#include <string>

// One picture of a recording's timeline, as the outputs get it.
struct TimedPicture {
    const std::uint32_t* pixels;  // width x height, 0x00RRGGBB, rows top first; valid during the call
    int width, height;
    // Where it differs from the picture before it (the whole picture for the first); never
    // smaller than what changed.
    TRect changed;
    double startMs, endMs;  // on the screen over [startMs, endMs), ms from the recording's start
    const char* why;        // what presented it: frame, pause, loop, repaint, message
};

// A file (or folder) a recording writes: the timeline's pictures in order, then Finish puts it
// in place whole; Abandon leaves nothing of it.
class FrameOutput {
public:
    virtual ~FrameOutput() = default;
    virtual bool Start(int width, int height, std::string& error) = 0;
    virtual bool Add(const TimedPicture& picture, std::string& error) = 0;
    // A note for the record: what happened (`kind`, one word) at `atMs`, and about it (UTF-8).
    virtual void Note(const std::string& /*kind*/, double /*atMs*/, const std::string& /*text*/) {}
    virtual bool Finish(double endMs, std::string& error) = 0;
    virtual void Abandon() = 0;
    // The bytes written, once finished.
    virtual std::uintmax_t Bytes() const = 0;
};
