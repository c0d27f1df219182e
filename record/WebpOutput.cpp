/*
 * Encodes each picture as a lossless WebP piece and collects the pieces in a mux, which Finish
 * assembles in memory and writes to the staged file in one go. A frame's duration is known only
 * when the next one starts, so Add first pushes the held frame, then encodes the new one and holds
 * it; Finish pushes the last. Start must come first, since it makes the mux and sets the size.
 * previous_ mirrors what the pushed and held frames add up to, and unwritten_ gathers the areas in
 * which later pictures may differ from it.
 */
#include "record/WebpOutput.h"

#include "record/ChangedArea.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <cstring>

struct WebpOutput::Mux {
    WebPMux* mux = nullptr;
    WebPConfig config{};
    // The frame encoded last, held until the next one starts, which sets its duration.
    WebPMemoryWriter held{};
    // Where the held piece lies in the canvas, and its start in rounded milliseconds, from which
    // PushHeld works out the duration.
    int heldX = 0, heldY = 0, heldStartMs = 0;
    bool holding = false;

    Mux() { WebPMemoryWriterInit(&held); }
    ~Mux()
    {
        WebPMemoryWriterClear(&held);
        if (mux)
            WebPMuxDelete(mux);
    }
};

WebpOutput::WebpOutput(std::string path) : file_(std::move(path)), mux_(std::make_unique<Mux>()) {}

WebpOutput::~WebpOutput() = default;

bool WebpOutput::Start(int width, int height, std::string& error)
{
    width_ = width;
    height_ = height;
    // These zeros are never compared with a picture: while first_ is set, Add takes the whole
    // canvas.
    previous_.assign(std::size_t(width) * std::size_t(height), 0);
    Mux& m = *mux_;
    m.mux = WebPMuxNew();
    if (!m.mux || !WebPConfigInit(&m.config)) {
        error = "cannot write " + file_.Path() + ": this libwebp does not match the one built against";
        return false;
    }
    // Lossless, at libwebp's fastest: the pictures are mostly white with a few colours, which
    // lossless coding keeps small anyway.
    m.config.lossless = 1;
    m.config.method = 0;
    m.config.quality = 0;
    m.config.exact = 1;
    WebPMuxAnimParams params{0xFFFFFFFF, 0};  // white behind, looping for ever
    if (WebPMuxSetCanvasSize(m.mux, width, height) != WEBP_MUX_OK || WebPMuxSetAnimationParams(m.mux, &params) != WEBP_MUX_OK) {
        error = "cannot write " + file_.Path() + ": a WebP holds at most 16384 x 16384 pixels";
        return false;
    }
    return file_.Create(error);
}

// Moves the held frame into the mux, lasting until endMs, and leaves the writer empty for the next
// one. With nothing held, as before the first frame, it succeeds and does nothing.
bool WebpOutput::PushHeld(int endMs, std::string& error)
{
    Mux& m = *mux_;
    if (!m.holding)
        return true;
    WebPMuxFrameInfo frame{};
    frame.bitstream.bytes = m.held.mem;
    frame.bitstream.size = m.held.size;
    frame.x_offset = m.heldX;
    frame.y_offset = m.heldY;
    frame.duration = std::max(1, endMs - m.heldStartMs);
    frame.id = WEBP_CHUNK_ANMF;
    frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
    frame.blend_method = WEBP_MUX_NO_BLEND;
    // The 1 makes the mux copy the encoded bytes, so that the writer can be cleared just below.
    const bool pushed = WebPMuxPushFrame(m.mux, &frame, 1) == WEBP_MUX_OK;
    WebPMemoryWriterClear(&m.held);
    WebPMemoryWriterInit(&m.held);
    m.holding = false;
    if (!pushed)
        error = "cannot write " + file_.Path() + ": out of memory";
    return pushed;
}

bool WebpOutput::Add(const TimedPicture& picture, std::string& error)
{
    Mux& m = *mux_;
    // Both ends are rounded, not the length, so errors don't pile up: pictures ending at 16.67,
    // 33.33 and 50 ms last 17, 16 and 17 ms, 50 in all.
    const int startMs = int(std::lround(picture.startMs)), endMs = int(std::lround(picture.endMs));
    // Gathered before the early return, so that a skipped picture's changes are still looked at
    // when the next frame is encoded.
    unwritten_ = Union(unwritten_, picture.changed);
    if (endMs <= startMs)
        return true;  // shorter than half a millisecond: the frame before goes on, its change later
    if (!PushHeld(startMs, error))
        return false;
    // The exact rectangle that changed (the whole picture first); offsets in a WebP are even.
    TRect area = Rect(0, 0, width_, height_);
    if (!first_) {
        area = ChangedRectangle(picture.pixels, previous_.data(), width_, height_, Intersection(unwritten_, area));
        if (IsEmpty(area))
            area = Rect(0, 0, 1, 1);  // unchanged: a pixel keeps the frame's place and time
    }
    // Rounds down to even, so a left edge of 5 becomes 4 and the piece takes in one more column,
    // which the copy into previous_ below covers as well.
    area.Left &= ~1;
    area.Top &= ~1;
    first_ = false;
    unwritten_ = TRect{0, 0, 0, 0};
    CopyArea(previous_.data(), picture.pixels, width_, area);

    WebPPicture piece;
    if (!WebPPictureInit(&piece)) {
        error = "cannot write " + file_.Path() + ": this libwebp does not match the one built against";
        return false;
    }
    piece.use_argb = 1;
    piece.width = WidthOf(area);
    piece.height = HeightOf(area);
    piece.writer = WebPMemoryWrite;
    piece.custom_ptr = &m.held;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(picture.pixels + std::size_t(area.Top) * std::size_t(width_) + std::size_t(area.Left));
    // 0x00RRGGBB in memory, on a little-endian machine, is B, G, R, unused.
    const bool encoded = WebPPictureImportBGRX(&piece, bytes, width_ * 4) && WebPEncode(&m.config, &piece);
    WebPPictureFree(&piece);
    if (!encoded) {
        error = "cannot write " + file_.Path() + ": the WebP encoder failed";
        return false;
    }
    m.heldX = area.Left;
    m.heldY = area.Top;
    m.heldStartMs = startMs;
    m.holding = true;
    return true;
}

bool WebpOutput::Finish(double endMs, std::string& error)
{
    Mux& m = *mux_;
    if (!PushHeld(int(std::lround(endMs)), error))
        return false;
    WebPData data;
    WebPDataInit(&data);
    if (WebPMuxAssemble(m.mux, &data) != WEBP_MUX_OK) {
        error = "cannot write " + file_.Path() + ": the WebP could not be put together";
        return false;
    }
    // Commit runs only after the whole file has been appended.
    const bool written = file_.Append(data.bytes, data.size, error);
    bytes_ = data.size;
    WebPDataClear(&data);
    return written && file_.Commit(error);
}
