#pragma once
#include "record/FrameOutput.h"
#include "record/GifTimeline.h"
#include "record/GifWriter.h"
#include "record/StagedOutput.h"

#include <vector>

// The recording as one looping animated GIF, resampled as GifTimeline says: no delay below 2
// hundredths, so that it plays at the booth's speed wherever it is shown.
class GifOutput : public FrameOutput {
public:
    explicit GifOutput(std::string path) : file_(std::move(path)) {}
    ~GifOutput() override { writer_.Discard(); }

    bool Start(int width, int height, std::string& error) override;
    bool Add(const TimedPicture& picture, std::string& error) override;
    bool Finish(double endMs, std::string& error) override;
    void Abandon() override
    {
        writer_.Discard();
        file_.Abandon();
    }
    std::uintmax_t Bytes() const override { return bytes_; }

private:
    // A GIF frame not yet written: its picture, where it differs from the frame before, and
    // (once it is closed) its delay. A closed frame is held until the next one closes, as the
    // end of the timeline may still add to it.
    struct Frame {
        std::vector<std::uint32_t> picture;
        TRect changed{0, 0, 0, 0};
        int delayCs = 0;
        bool present = false;
    };
    bool Write(const Frame& frame, std::string& error);

    StagedFile file_;
    GifWriter writer_;
    GifTimeline timeline_;
    int width_ = 0, height_ = 0;
    Frame held_, open_;
    TRect changedSince_{0, 0, 0, 0};  // changes since the open frame's picture
    std::string writeError_;
    std::uintmax_t bytes_ = 0;
};
