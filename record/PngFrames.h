#pragma once
#include "record/FrameOutput.h"
#include "record/StagedOutput.h"

#include <sstream>

// The recording as a folder of PNG frames, frame-00001.png on, with timing.txt: each frame's
// file, the time it appears and how long it stays (ms), and why it was presented; then the
// notes. The folder replaces the one named whole (StagedFolder).
class PngFrames : public FrameOutput {
public:
    // `header` is timing.txt's first line, after "# ".
    PngFrames(std::string path, std::string header) : folder_(std::move(path)), header_(std::move(header)) {}

    bool Start(int width, int height, std::string& error) override;
    bool Add(const TimedPicture& picture, std::string& error) override;
    void Note(const std::string& kind, double atMs, const std::string& text) override;
    bool Finish(double endMs, std::string& error) override;
    void Abandon() override { folder_.Abandon(); }
    std::uintmax_t Bytes() const override { return bytes_; }

private:
    StagedFolder folder_;
    std::string header_;
    int frames_ = 0;
    std::ostringstream timing_, notes_;
    std::uintmax_t bytes_ = 0;
};
