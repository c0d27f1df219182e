#include "glyphs/Banner.h"

#include "glyphs/OffscreenCanvas.h"
#include "platform/base/PositionArithmetic.h"
#include "text/TextOutAnchored.h"
#include "text/TextOutRotated.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

constexpr int kFrameSize = 300;
constexpr int kLastFrameAngle = 360;
constexpr int kFrameAngleStep = 10;
constexpr TColor kPureWhite = 0x00FFFFFF;

static_assert((kLastFrameAngle / kFrameAngleStep) + 1 == Banner::kSpinFrames);

}  // namespace

int CellStep(int measure, float scale)
{
    // In double the product of an int and a float is exact: 100 x 0.7f stays 69.99999...
    return TruncateToInt(static_cast<double>(measure) * static_cast<double>(scale));
}

void Banner::Capture(TCanvas* canvas, int x, int y)
{
    const int width = canvas->TextWidth(Text);
    const int height = canvas->TextHeight(Text);

    // The old points go first; should the new array not be had, the banner is left empty.
    Points.reset();
    Count = 0;
    if (width > 0 && height > 0)
        Points.reset(new BannerPoint[std::size_t(width) * std::size_t(height)]);

    canvas->Font.SetColor(clRed);
    canvas->TextOut(0, 0, Text);

    if (!Points)
        return;
    // Rows outer, columns inner, read a stretch of a row at a time into a buffer that lives on
    // the stack: the scan allocates nothing.
    TColor row[256];
    int count = 0;
    for (int j = 0; j < height; ++j) {
        for (int k0 = 0; k0 < width; k0 += int(std::size(row))) {
            const int n = std::min(width - k0, int(std::size(row)));
            canvas->ReadPixels(WrapAdd(x, k0), WrapAdd(y, j), n, row);
            for (int k = 0; k < n; ++k)
                if (row[k] != kPureWhite)
                    Points[count++] = BannerPoint{WrapAdd(x, k0 + k), WrapAdd(y, j)};
        }
    }
    Count = count;
}

void Banner::DrawSpinning(TCanvas* canvas, int x, int y, float scale, const char* glyph)
{
    if (glyph == nullptr)
        glyph = Text;
    const int w = CellStep(canvas->TextWidth(glyph), scale);
    const int h = CellStep(canvas->TextHeight(glyph), scale);
    TCanvas* frame = OffscreenCanvas();
    for (int angle = 0; angle <= kLastFrameAngle; angle += kFrameAngleStep) {
        frame->Rectangle(0, 0, kFrameSize, kFrameSize);
        for (int i = 0; i < Count; ++i)
            TextOutRotated(frame, WrapMul(Points[i].x, w), WrapMul(Points[i].y, h), glyph, 5, angle, 0, 0);
        canvas->CopyRect(Rect(x, y, WrapAdd(x, kFrameSize), WrapAdd(y, kFrameSize)), *frame, Rect(0, 0, kFrameSize, kFrameSize));
    }
}

void Banner::DrawStatic(TCanvas* canvas, int x, int y, float scale, const char* glyph)
{
    if (Count == 0)
        return;
    if (glyph == nullptr)
        glyph = Text;
    const int w = CellStep(canvas->TextWidth(glyph), scale);
    const int h = CellStep(canvas->TextHeight(glyph), scale);
    for (int i = 0; i < Count; ++i)
        TextOutAnchored(canvas, WrapAdd(x, WrapMul(Points[i].x, w)), WrapAdd(y, WrapMul(Points[i].y, h)), glyph, 5, 0, 0);
}
