#pragma once
#include "control/ShowOptions.h"
#include "platform/canvas/Rect.h"

#include <optional>
#include <string>

// The videos booth-record writes, by the file's extension: .mp4 (H.264) or .webm (VP9), in
// any case.
enum class VideoFormat { Mp4, WebM };
std::optional<VideoFormat> VideoFormatOf(const std::string& path);

// What booth-record's command line asks for.
struct RecordOptions {
    ShowId show = ShowId::Banner;
    ShowOptions options;           // guest title and display font; repeat comes from cycles
    std::string outDir;            // PNG frames and timing.txt; empty: none
    std::string gifPath;           // one looping animated GIF; empty: none
    std::string webpPath;          // one looping animated WebP; empty: none
    std::string videoPath;         // an MP4 or WebM video; empty: none
    int cycles = 1;                // banner shows: cycles recorded
    std::optional<unsigned> seed;  // the falling show's seed; nothing: the calendar time
    int width = 1280, height = 720;  // the client area
    std::optional<TRect> crop;     // the part of the client area written; nothing: all of it
    double zoom = 1.0;             // surface pixels per logical pixel: frames are this much larger
    double fromMs = 0;             // the stretch of the show's timeline written: [fromMs, toMs)
    std::optional<double> toMs;    // nothing: to the show's end
    std::optional<ShowId> after;   // a show run first, unrecorded, whose canvas state carries over
    bool help = false;
    bool version = false;

    bool operator==(const RecordOptions&) const = default;
};
