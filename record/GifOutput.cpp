/*
 * Turns the timeline's pictures into GIF frames while keeping up to two unwritten: the open one,
 * whose delay is not known yet, and the closed one before it, which the end of the recording may
 * still lengthen. Add asks the timeline whether a picture starts a frame; if so, the held frame is
 * written, the open one becomes held and the new picture is opened. Finish settles the last delay,
 * writes what is left, closes the GIF and only then commits the file.
 */
#include "record/GifOutput.h"

#include "record/ChangedArea.h"

#include <cstring>

bool GifOutput::Start(int width, int height, std::string& error)
{
    width_ = width;
    height_ = height;
    held_.picture.assign(std::size_t(width) * std::size_t(height), 0);
    open_.picture.assign(std::size_t(width) * std::size_t(height), 0);
    if (!file_.Create(error))
        return false;
    const auto sink = [this](const void* bytes, std::size_t size) {
        bytes_ += size;
        return file_.Append(bytes, size, writeError_);
    };
    if (!writer_.Open(sink, width, height, error)) {
        // The sink's own message, when it left one, tells more than the GIF library's code.
        error = writeError_.empty() ? "cannot write " + file_.Path() + ": " + error : writeError_;
        return false;
    }
    return true;
}

bool GifOutput::Write(const Frame& frame, std::string& error)
{
    if (writer_.Add(frame.picture.data(), frame.changed, frame.delayCs, error))
        return true;
    error = writeError_.empty() ? "cannot write " + file_.Path() + ": " + error : writeError_;
    return false;
}

bool GifOutput::Add(const TimedPicture& picture, std::string& error)
{
    // Pictures that start no frame still leave their changes here, so that the next frame's
    // rectangle covers them.
    changedSince_ = Union(changedSince_, picture.changed);
    const GifTimeline::Step step = timeline_.Add(picture.startMs, picture.endMs);
    if (!step.starts)
        return true;
    if (step.closedDelayCs) {
        if (held_.present && !Write(held_, error))
            return false;
        // The open frame is closed and held; the new open frame's picture is built on it.
        open_.delayCs = *step.closedDelayCs;
        // After the swap the open buffer is one frame behind the held one and differs from it only
        // within the held frame's changes; copying those brings it level.
        std::swap(held_, open_);
        CopyArea(open_.picture.data(), held_.picture.data(), width_, Intersection(held_.changed, Rect(0, 0, width_, height_)));
    }
    // The new frame's picture differs from the one before only where something changed.
    const TRect within = Intersection(changedSince_, Rect(0, 0, width_, height_));
    CopyArea(open_.picture.data(), picture.pixels, width_, within);
    open_.changed = changedSince_;
    open_.present = true;
    changedSince_ = TRect{0, 0, 0, 0};
    return true;
}

bool GifOutput::Finish(double endMs, std::string& error)
{
    const GifTimeline::Ending ending = timeline_.Finish(endMs);
    if (ending.dropLast) {
        // A frame is dropped only when another came before it, so there is a held frame to take
        // its time.
        held_.delayCs += ending.lastDelayCs;
    } else {
        open_.delayCs = ending.lastDelayCs;
    }
    if (held_.present && !Write(held_, error))
        return false;
    if (open_.present && !ending.dropLast && !Write(open_, error))
        return false;
    if (!writer_.Close(error)) {
        error = writeError_.empty() ? "cannot write " + file_.Path() + ": " + error : writeError_;
        return false;
    }
    return file_.Commit(error);
}
