#include "record/GifWriter.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace {

constexpr std::uint32_t kWhite = 0x00FFFFFF;

std::string GifError(int code)
{
    const char* text = GifErrorString(code);
    return text ? text : "unknown GIF error";
}

int Distance(std::uint32_t a, std::uint32_t b)
{
    const int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
    const int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    const int db = int(a & 0xFF) - int(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

// A palette for the colours of a rectangle, and each colour's index in it.
struct Palette {
    std::vector<std::uint32_t> colours;
    std::unordered_map<std::uint32_t, GifByteType> index;
};

Palette BuildPalette(const std::unordered_map<std::uint32_t, int>& counts)
{
    Palette palette;
    std::vector<std::pair<int, std::uint32_t>> byCount;
    for (const auto& [colour, count] : counts)
        byCount.push_back({count, colour});
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    for (const auto& entry : byCount) {
        if (palette.colours.size() == 256)
            break;
        palette.index[entry.second] = GifByteType(palette.colours.size());
        palette.colours.push_back(entry.second);
    }
    // Colours beyond 256 go to their nearest kept colour, white kept for white alone.
    for (const auto& entry : byCount) {
        if (palette.index.count(entry.second))
            continue;
        int best = -1, bestDistance = 0;
        for (std::size_t i = 0; i < palette.colours.size(); ++i) {
            if (palette.colours[i] == kWhite)
                continue;
            const int d = Distance(entry.second, palette.colours[i]);
            if (best < 0 || d < bestDistance) {
                best = int(i);
                bestDistance = d;
            }
        }
        palette.index[entry.second] = GifByteType(best < 0 ? 0 : best);
    }
    return palette;
}

}  // namespace

GifWriter::~GifWriter()
{
    if (gif_) {
        int code = 0;
        EGifCloseFile(gif_, &code);
    }
}

bool GifWriter::Open(const std::string& path, int width, int height, std::string& error)
{
    int code = 0;
    gif_ = EGifOpenFileName(path.c_str(), false, &code);
    if (!gif_) {
        error = "cannot write " + path + ": " + GifError(code);
        return false;
    }
    width_ = width;
    height_ = height;
    EGifSetGifVersion(gif_, true);
    if (EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr) == GIF_ERROR) {
        error = "cannot write " + path + ": " + GifError(gif_->Error);
        return false;
    }
    // Loop for ever.
    static const GifByteType kLoop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        error = "cannot write " + path + ": " + GifError(gif_->Error);
        return false;
    }
    return true;
}

bool GifWriter::Add(const std::vector<std::uint32_t>& pixels, int delayCentiseconds, std::string& error)
{
    // The rectangle that changed; the whole frame the first time. An unchanged frame still
    // takes its place (one pixel) so that its delay is kept.
    int left = 0, top = 0, right = width_, bottom = height_;
    if (!previous_.empty()) {
        left = width_, top = height_, right = 0, bottom = 0;
        for (int y = 0; y < height_; ++y) {
            const std::uint32_t* a = pixels.data() + std::size_t(y) * std::size_t(width_);
            const std::uint32_t* b = previous_.data() + std::size_t(y) * std::size_t(width_);
            if (std::memcmp(a, b, std::size_t(width_) * sizeof *a) == 0)
                continue;
            top = std::min(top, y);
            bottom = y + 1;
            for (int x = 0; x < width_; ++x)
                if (a[x] != b[x]) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                }
        }
        if (right <= left) {
            left = top = 0;
            right = bottom = 1;
        }
    }
    // Runs of one colour are counted at once: most of a frame is white.
    std::unordered_map<std::uint32_t, int> counts;
    for (int y = top; y < bottom; ++y) {
        const std::uint32_t* row = pixels.data() + std::size_t(y) * std::size_t(width_);
        for (int x = left; x < right;) {
            int end = x + 1;
            while (end < right && row[end] == row[x])
                ++end;
            counts[row[x]] += end - x;
            x = end;
        }
    }
    const Palette palette = BuildPalette(counts);

    GifColorType colours[256] = {};
    for (std::size_t i = 0; i < palette.colours.size(); ++i)
        colours[i] = GifColorType{GifByteType(palette.colours[i] >> 16), GifByteType(palette.colours[i] >> 8),
                                  GifByteType(palette.colours[i])};
    ColorMapObject* map = GifMakeMapObject(256, colours);

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = std::max(0, delayCentiseconds);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_ERROR &&
              EGifPutImageDesc(gif_, left, top, right - left, bottom - top, false, map) != GIF_ERROR;
    std::vector<GifPixelType> line(std::size_t(right - left));
    for (int y = top; ok && y < bottom; ++y) {
        const std::uint32_t* row = pixels.data() + std::size_t(y) * std::size_t(width_);
        std::uint32_t colour = row[left];
        GifPixelType index = palette.index.at(colour);
        for (int x = left; x < right; ++x) {
            if (row[x] != colour) {
                colour = row[x];
                index = palette.index.at(colour);
            }
            line[std::size_t(x - left)] = index;
        }
        ok = EGifPutLine(gif_, line.data(), right - left) != GIF_ERROR;
    }
    GifFreeMapObject(map);
    if (!ok) {
        error = "cannot write the GIF: " + GifError(gif_->Error);
        return false;
    }
    previous_ = pixels;
    return true;
}

bool GifWriter::Close(std::string& error)
{
    int code = 0;
    const bool ok = EGifCloseFile(gif_, &code) != GIF_ERROR;
    gif_ = nullptr;
    if (!ok)
        error = "cannot complete the GIF: " + GifError(code);
    return ok;
}
