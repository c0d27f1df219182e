#pragma once
// The canvas's own: texts rasterised once and kept, so that drawing one again is a single
// blit. (Tests and benchmarks look inside too.)
#include "platform/base/Colors.h"
#include "platform/fonts/FontHandle.h"
#include "platform/fonts/SharedFonts.h"

#include <QImage>

#include <cstddef>

class QPainter;

// Paints a text as the canvas draws it, with the corner of the text's box at `corner` of the
// painter's coordinates: scaled by `zoom` (the surface's pixels per logical pixel) and turned
// by the font's escapement about that corner, the box first filled with `box` when one is
// given, then the glyphs in `colour` unless `glyphs` is false. The painter is handed back in
// the state it came in.
void PaintText(QPainter& painter, QPoint corner, double zoom, const FontHandle& font, const TextMeasure& measure,
               const QColor* box, bool glyphs, TColor colour, const char* text);

// The surface pixels a text's logical extent may touch at a zoom, relative to the corner of
// its box; the extent itself at zoom 1.
QRect FineExtent(const QRect& extent, double zoom);

// A text's glyphs on a transparent ground, cut to the smallest rectangle that holds every pixel
// with ink: its top-left pixel goes to the corner of the text's box plus the top-left of
// FineExtent(the measure's extent, zoom) plus `offset`. A turned glyph's extent is mostly
// transparent, and a transparent pixel leaves the surface as it is, so the cut rendering draws
// the same picture while the blit blends fewer pixels (about a third of a turned glyph's
// extent). A text without ink has a null image.
struct TextRendering {
    QImage image;  // premultiplied; transparent wherever the drawing leaves the surface alone
    QPoint offset;
};

// The glyphs of a text as the canvas draws them at a zoom, on a transparent ground: turned by
// the font's escapement about the corner of its box, in the font's colour. The corner is a
// whole pixel, and moving smoothed glyphs by whole pixels does not change how they are rasterised,
// so the blit of a kept rendering equals drawing afresh. (A solid brush's box is not part of
// it: an aliased turned rectangle's edge pixels at 45° can fall either way at another
// position, so the canvas fills the box itself.)
//
// Renderings are kept by what the glyphs look like (the font description with its
// escapement, the zoom, the colour, the text's bytes), never by a handle's address. Their pixels, with
// their keys, stay within kTextRenderingBudget bytes: the least recently used go first.
const TextRendering& RenderText(const HFONT& font, const TextMeasure& measure, double zoom, TColor colour, const char* text);

constexpr std::size_t kTextRenderingBudget = std::size_t(24) << 20;

// Whether a rendering of this extent may be kept; a larger one is drawn straight onto the
// surface instead, so that no huge image is ever made.
inline bool FitsTextRenderingBudget(const QRect& extent)
{
    return std::size_t(extent.width()) * std::size_t(extent.height()) * 4 <= kTextRenderingBudget;
}

// The bytes of pixels kept now.
std::size_t KeptTextRenderingBytes();
// Lets go of every rendering kept.
void ForgetKeptTextRenderings();
