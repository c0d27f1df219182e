#pragma once
#include "record/FrameOutput.h"
#include "app/RecordOptions.h"
#include "record/StagedOutput.h"

#include <memory>
#include <optional>
#include <string>

// The recording as a video through FFmpeg's libraries, each picture a frame at its exact time
// (60 a second during animation, a pause as long as it is), in 4:2:0 Y'CbCr with the BT.709
// matrix and limited range, tagged so. MP4 (H.264, by x264) carries its index at the front, so
// that it plays while loading; WebM (VP9, by libvpx) keeps milliseconds. Settings keep
// one-pixel lines and small glyphs on white sharp; see VideoOutput.cpp. A picture of odd width
// or height gets a white column or row, as 4:2:0 needs even sizes.
class VideoOutput : public FrameOutput {
public:
    using Format = VideoFormat;
    // Whether this FFmpeg has the format's encoder; false, with `error` in one line, if not.
    static bool EncoderAvailable(Format format, std::string& error);
    // FFmpeg's libraries log only errors from now on, in the whole process: call once, at the
    // start of a program that records.
    static void QuietLibraryLog();

    VideoOutput(std::string path, Format format);
    ~VideoOutput() override;

    bool Start(int width, int height, std::string& error) override;
    bool Add(const TimedPicture& picture, std::string& error) override;
    bool Finish(double endMs, std::string& error) override;
    void Abandon() override;
    std::uintmax_t Bytes() const override { return bytes_; }

private:
    struct Encoder;
    bool Drain(bool flushing, std::string& error);

    StagedFile file_;
    Format format_;
    std::unique_ptr<Encoder> encoder_;
    std::uintmax_t bytes_ = 0;
};
