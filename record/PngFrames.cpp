/*
 * Writes each picture as a numbered PNG into a staged folder, and gathers the timing lines and the
 * notes in memory. Finish joins the two into timing.txt, notes last, and then commits the folder.
 */
#include "record/PngFrames.h"

#include "platform/base/ImageFiles.h"

#include <cstdio>

bool PngFrames::Start(int, int, std::string& error) { return folder_.Create(error); }

bool PngFrames::Add(const TimedPicture& picture, std::string& error)
{
    char name[32];
    // Numbers start at 1 and are padded to five digits, so that names sort in order up to 99999.
    std::snprintf(name, sizeof name, "frame-%05d.png", ++frames_);
    const std::string png = EncodePng(picture.pixels, picture.width, picture.height, picture.width);
    if (png.empty()) {
        error = std::string("cannot encode ") + name;
        return false;
    }
    if (!folder_.Write(name, png, error))
        return false;
    bytes_ += png.size();
    char line[128];
    // Start and duration, not start and end: a picture over 30 to 45 ms gives "30.000 15.000".
    std::snprintf(line, sizeof line, "%s %.3f %.3f %s\n", name, picture.startMs, picture.endMs - picture.startMs, picture.why);
    timing_ << line;
    return true;
}

void PngFrames::Note(const std::string& kind, double atMs, const std::string& text)
{
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", atMs);
    notes_ << kind << " " << time << " " << text << "\n";
}

bool PngFrames::Finish(double, std::string& error)
{
    const std::string timing = "# " + header_ + "\n" + timing_.str() + notes_.str();
    if (!folder_.Write("timing.txt", timing, error))
        return false;
    // Counted before the commit, so the total covers the text file as well as the pictures.
    bytes_ += timing.size();
    return folder_.Commit(error);
}
