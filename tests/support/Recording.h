/*
 * Turns the timing lists, PNG images and GIF animations of a recording into plain values that
 * tests can compare. Pictures from either image format end up as the same rows of 0x00RRGGBB
 * pixels, so the two counting functions can set one kind against the other. A test on the fixture
 * records first, then reads the files back; the timing list leads from a moment to the frame shown
 * then.
 */
#pragma once
#include "platform/base/ImageFiles.h"
#include "app/RecordArguments.h"
#include "record/Recorder.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Reading back what booth-record wrote.

struct TimedFrame {
    std::string file;
    double startMs, shownMs;
    std::string kind;
};

inline std::vector<TimedFrame> ReadTiming(const std::filesystem::path& path)
{
    std::vector<TimedFrame> frames;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("frame-", 0) != 0)
            continue;
        std::istringstream fields(line);
        TimedFrame f;
        // Fields are split at white space, so "frame-1.png 40 20 x" starts at 40 ms and stays for
        // 20.
        fields >> f.file >> f.startMs >> f.shownMs >> f.kind;
        frames.push_back(f);
    }
    return frames;
}

struct Picture {
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
    int width = 0, height = 0;
    // Rows follow each other without padding: at width 300, (5, 2) is pixel 605. The point must
    // lie inside the picture.
    std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

inline Picture Load(const std::filesystem::path& path)
{
    Picture p;
    // A failed read marks the test as failed but does not stop it.
    EXPECT_TRUE(ReadPng(path.string(), p.pixels, p.width, p.height)) << path;
    return p;
}

inline std::string Contents(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The index of the timeline frame on the screen at `ms`.
inline std::size_t FrameAt(const std::vector<TimedFrame>& frames, double ms)
{
    // A frame's end belongs to the next one: with frames of 40 ms from 0, the moment 40 gives
    // index 1. Times past the last end give the last frame.
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (ms < frames[i].startMs + frames[i].shownMs)
            return i;
    return frames.size() - 1;
}

// Every frame of a GIF as the whole picture it shows, with its delay in hundredths.
struct GifFrames {
    std::vector<Picture> pictures;
    std::vector<int> delays;
    bool ok = false;
};

inline GifFrames ReadGif(const std::string& path)
{
    GifFrames frames;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif || DGifSlurp(gif) != GIF_OK)
        return frames;
    Picture shown;
    shown.width = gif->SWidth;
    shown.height = gif->SHeight;
    // This one picture is carried through the loop, so a frame covering only part of the screen
    // keeps what earlier frames drew around it.
    shown.pixels.assign(std::size_t(shown.width) * std::size_t(shown.height), 0x00FFFFFF);
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control;
        DGifSavedExtensionToGCB(gif, i, &control);
        frames.delays.push_back(control.DelayTime);
        const SavedImage& image = gif->SavedImages[i];
        // A frame's own palette goes before the shared one.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        for (int y = 0; y < image.ImageDesc.Height; ++y)
            for (int x = 0; x < image.ImageDesc.Width; ++x) {
                const GifColorType c = map->Colors[image.RasterBits[y * image.ImageDesc.Width + x]];
                shown.pixels[std::size_t(image.ImageDesc.Top + y) * std::size_t(shown.width) +
                             std::size_t(image.ImageDesc.Left + x)] = (std::uint32_t(c.Red) << 16) | (std::uint32_t(c.Green) << 8) | c.Blue;
            }
        frames.pictures.push_back(shown);
    }
    DGifCloseFile(gif, &error);
    frames.ok = true;
    return frames;
}

// How many pixels of two pictures of one size differ in ink: white in one, not in the other.
// (A GIF frame of more than 256 colours holds the nearest of its palette's.)
inline int DifferingInk(const Picture& a, const Picture& b)
{
    if (a.pixels.size() != b.pixels.size())
        return int(std::max(a.pixels.size(), b.pixels.size()));
    int n = 0;
    // Red against blue counts 0, red against white 1.
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        n += (a.pixels[i] == 0x00FFFFFF) != (b.pixels[i] == 0x00FFFFFF);
    return n;
}

// How many pixels of two pictures of one size differ.
inline int Differing(const Picture& a, const Picture& b)
{
    int n = 0;
    for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i)
        n += a.pixels[i] != b.pixels[i];
    // Pixels without a counterpart count as different: sizes 100 and 90 add 10.
    return n + int(a.pixels.size() > b.pixels.size() ? a.pixels.size() - b.pixels.size() : b.pixels.size() - a.pixels.size());
}

class Recorder : public TempFolderTest {
protected:
    int Record(RecordOptions options)
    {
        // Emptied first, so the log holds the latest run alone.
        log.str("");
        return RecordShow(options, log, false);
    }

    std::ostringstream log;
};
