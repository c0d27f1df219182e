#pragma once
#include "record/FrameOutput.h"
#include "record/StagedOutput.h"

#include <memory>
#include <vector>

// The recording as one looping animated WebP, lossless (every pixel as the window showed it),
// each picture on the screen for its own time in whole milliseconds (rounded on the running
// total, so the times add up): browsers and code hosts show it as a picture, far smaller than
// a GIF of the same frames. Each frame holds only the rectangle that changed since the one
// before, drawn over it, encoded on its own and put together with libwebp's mux.
class WebpOutput : public FrameOutput {
public:
    explicit WebpOutput(std::string path);
    ~WebpOutput() override;

    bool Start(int width, int height, std::string& error) override;
    bool Add(const TimedPicture& picture, std::string& error) override;
    bool Finish(double endMs, std::string& error) override;
    void Abandon() override { file_.Abandon(); }
    std::uintmax_t Bytes() const override { return bytes_; }

private:
    struct Mux;
    bool PushHeld(int endMs, std::string& error);

    StagedFile file_;
    std::unique_ptr<Mux> mux_;
    int width_ = 0, height_ = 0;
    std::vector<std::uint32_t> previous_;  // the picture of the frame before
    TRect unwritten_{0, 0, 0, 0};          // changes since that frame
    bool first_ = true;
    std::uintmax_t bytes_ = 0;
};
