/*
 * Encodes whole pictures as GIF frames through giflib, each cut to the rectangle that changed and
 * given a palette of its own. Open must come first, as it writes the header and the loop block;
 * Add then counts the rectangle's colours, turns the counts into palette indices in the same table
 * and writes the rows through it. The picture last added is kept to compare the next one with. The
 * library's bytes reach the caller's sink through the static Write, and Close or the destructor
 * ends the file.
 */
#include "record/GifWriter.h"

#include "record/ChangedArea.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint32_t kWhite = 0x00FFFFFF;

std::string GifError(int code)
{
    // The library returns null for a code it does not know, which a std::string cannot be built
    // from.
    const char* text = GifErrorString(code);
    return text ? text : "unknown GIF error";
}

// Squared distance between two colours, red, green and blue weighing the same; enough for
// comparing, with no root needed. The largest, black to white, is 3 * 255 * 255 = 195075.
int Distance(std::uint32_t a, std::uint32_t b)
{
    const int dr = int((a >> 16) & 0xFF) - int((b >> 16) & 0xFF);
    const int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    const int db = int(a & 0xFF) - int(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

// Colours and what is kept for each (a count, then a palette index), in a small open-addressed
// table: a frame's rectangle holds a few hundred colours at most, looked up per run of pixels.
class ColourTable {
public:
    ColourTable() { Reset(); }

    void Reset()
    {
        keys_.assign(kInitialSlots, kEmpty);
        values_.assign(kInitialSlots, 0);
        used_ = 0;
    }
    // The value kept for `colour`, made 0 when the colour is new.
    int& operator[](std::uint32_t colour)
    {
        std::size_t slot = Slot(colour);
        if (keys_[slot] == kEmpty) {
            // The table stays at most half full: with 1024 slots the 513th colour makes it grow,
            // as 2 * 513 is more than 1024. Growing moves the slots, so the colour's place is
            // looked up again.
            if (2 * (used_ + 1) > keys_.size()) {
                Grow();
                slot = Slot(colour);
            }
            keys_[slot] = colour;
            values_[slot] = 0;
            ++used_;
        }
        return values_[slot];
    }
    // Visits in slot order, which follows the hash and the table's size; a caller that needs a
    // fixed order has to sort.
    template <class Visit>
    void ForEach(Visit visit) const
    {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] != kEmpty)
                visit(keys_[i], values_[i]);
    }

private:
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // no pixel is 0xFFxxxxxx
    static constexpr std::size_t kInitialSlots = 1024;

    std::size_t Slot(std::uint32_t colour) const
    {
        // The mask works as a remainder only because the size is a power of two: it starts at 1024
        // and doubles.
        const std::size_t mask = keys_.size() - 1;
        std::size_t slot = (colour * 2654435761u) & mask;
        // Ends at the colour or at the first free slot after its hash; there is a free slot to
        // find because the table is never more than half full.
        while (keys_[slot] != kEmpty && keys_[slot] != colour)
            slot = (slot + 1) & mask;
        return slot;
    }
    void Grow()
    {
        std::vector<std::uint32_t> keys(keys_.size() * 2, kEmpty);
        std::vector<int> values(keys.size(), 0);
        keys.swap(keys_);
        values.swap(values_);
        // The value goes in before the key, while both lookups still end at the same free slot.
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] != kEmpty)
                values_[Slot(keys[i])] = values[i], keys_[Slot(keys[i])] = keys[i];
    }

    std::vector<std::uint32_t> keys_;
    std::vector<int> values_;
    std::size_t used_ = 0;
};

// The palette for the colours counted in `table`; afterwards the table holds each colour's
// index in it.
std::vector<std::uint32_t> BuildPalette(ColourTable& table)
{
    std::vector<std::pair<int, std::uint32_t>> byCount;
    table.ForEach([&](std::uint32_t colour, int count) { byCount.push_back({count, colour}); });
    // Most frequent first; equal counts are ordered by colour, so that the palette does not depend
    // on the order of the slots.
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<std::uint32_t> palette;
    for (const auto& entry : byCount) {
        if (palette.size() == 256)
            break;
        // The index replaces the count here, which is possible because byCount has its own copy of
        // the counts.
        table[entry.second] = int(palette.size());
        palette.push_back(entry.second);
    }
    // Colours beyond 256 go to their nearest kept colour, white kept for white alone.
    for (std::size_t k = palette.size(); k < byCount.size(); ++k) {
        int best = -1, bestDistance = 0;
        for (std::size_t i = 0; i < palette.size(); ++i) {
            if (palette[i] == kWhite)
                continue;
            const int d = Distance(byCount[k].second, palette[i]);
            // Only a strictly smaller distance wins, so of two equally near colours the more
            // frequent one is taken.
            if (best < 0 || d < bestDistance) {
                best = int(i);
                bestDistance = d;
            }
        }
        table[byCount[k].second] = best < 0 ? 0 : best;
    }
    return palette;
}

}  // namespace

// Closing makes the library write the file's end through the sink, unless Discard was called
// before; the library's memory is freed here as well.
GifWriter::~GifWriter()
{
    if (gif_) {
        int code = 0;
        EGifCloseFile(gif_, &code);
    }
}

// The library's output callback. It answers with the full size or 0, and the library takes a short
// count as a failed write; after Discard nothing reaches the sink.
int GifWriter::Write(GifFileType* gif, const unsigned char* bytes, int size)
{
    auto* writer = static_cast<GifWriter*>(gif->UserData);
    return size > 0 && !writer->discarded_ && writer->sink_(bytes, std::size_t(size)) ? size : 0;
}

bool GifWriter::Open(Sink sink, int width, int height, std::string& error)
{
    sink_ = std::move(sink);
    int code = 0;
    // The library keeps this pointer as its user data for Write, so the writer must stay at the
    // same address while the file is open.
    gif_ = EGifOpen(this, &GifWriter::Write, &code);
    if (!gif_) {
        error = GifError(code);
        return false;
    }
    width_ = width;
    height_ = height;
    // Frame delays and looping are GIF89a extensions; the version has to be chosen before the
    // screen descriptor, which writes the header.
    EGifSetGifVersion(gif_, true);
    if (EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr) == GIF_ERROR) {
        error = GifError(gif_->Error);
        return false;
    }
    previous_.assign(std::size_t(width) * std::size_t(height), 0);
    // Loop for ever.
    static const GifByteType kLoop[] = {1, 0, 0};
    // The block's data is a 1, then a 16-bit repeat count in which 0 means endless. It belongs
    // before the first frame.
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 11, "NETSCAPE2.0") == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        error = GifError(gif_->Error);
        return false;
    }
    return true;
}

bool GifWriter::Add(const std::uint32_t* pixels, const TRect& changed, int delayCentiseconds, std::string& error)
{
    // The exact rectangle that changed, found within the one given; the whole frame the first
    // time. An unchanged frame still takes its place (one pixel) so that its delay is kept.
    TRect area = Rect(0, 0, width_, height_);
    if (!first_) {
        area = ChangedRectangle(pixels, previous_.data(), width_, height_, Intersection(changed, area));
        if (IsEmpty(area))
            area = Rect(0, 0, 1, 1);
    }
    const int left = area.Left, top = area.Top, right = area.Right, bottom = area.Bottom;
    // Runs of one colour are counted at once: most of a frame is white.
    ColourTable table;
    // A row of 5 white, 2 red and 3 white pixels takes three table lookups instead of ten; white
    // gets 5 + 3 = 8.
    for (int y = top; y < bottom; ++y) {
        const std::uint32_t* row = pixels + std::size_t(y) * std::size_t(width_);
        for (int x = left; x < right;) {
            int end = x + 1;
            while (end < right && row[end] == row[x])
                ++end;
            table[row[x]] += end - x;
            x = end;
        }
    }
    const std::vector<std::uint32_t> palette = BuildPalette(table);

    // The map always has 256 entries, as the library accepts only powers of two; those past the
    // palette stay black and no pixel refers to them.
    GifColorType colours[256] = {};
    for (std::size_t i = 0; i < palette.size(); ++i)
        colours[i] = GifColorType{GifByteType(palette[i] >> 16), GifByteType(palette[i] >> 8), GifByteType(palette[i])};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (!map) {
        error = "out of memory for a colour map";
        return false;
    }

    GraphicsControlBlock control{};
    // The frame before must stay on the screen, since this one redraws only its own rectangle.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = std::max(0, delayCentiseconds);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    // The control block applies to the image that follows it, so it is written first; a failure
    // skips the rest, the rows included.
    bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_ERROR &&
              EGifPutImageDesc(gif_, left, top, right - left, bottom - top, false, map) != GIF_ERROR;
    std::vector<GifPixelType> line(std::size_t(right - left));
    for (int y = top; ok && y < bottom; ++y) {
        const std::uint32_t* row = pixels + std::size_t(y) * std::size_t(width_);
        // The index is looked up again only where the colour changes along the row.
        std::uint32_t colour = row[left];
        GifPixelType index = GifPixelType(table[colour]);
        for (int x = left; x < right; ++x) {
            if (row[x] != colour) {
                colour = row[x];
                index = GifPixelType(table[colour]);
            }
            line[std::size_t(x - left)] = index;
        }
        ok = EGifPutLine(gif_, line.data(), right - left) != GIF_ERROR;
    }
    // Freed before the result is looked at, so that a failed write does not leak it.
    GifFreeMapObject(map);
    if (!ok) {
        error = GifError(gif_->Error);
        return false;
    }
    // The frame before is kept where it changed.
    CopyArea(previous_.data(), pixels, width_, area);
    first_ = false;
    return true;
}

bool GifWriter::Close(std::string& error)
{
    int code = 0;
    const bool ok = EGifCloseFile(gif_, &code) != GIF_ERROR;
    // The library has freed the structure by now: the destructor must not close it again, and the
    // error is read from the code, not from the structure.
    gif_ = nullptr;
    if (!ok)
        error = GifError(code);
    return ok;
}
