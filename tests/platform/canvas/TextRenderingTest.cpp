// Texts are drawn from renderings kept between calls, and not at all where they miss the
// surface. The picture must be the one drawing afresh gives: the same non-white pixels, each
// channel within 1.
#include "platform/fonts/FontHandle.h"
#include "platform/canvas/TextRendering_p.h"
#include "text/TextOutRotated.h"

#include "support/Raster.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>

#include <cstdlib>
#include <string>

namespace {

// The text drawn straight onto the image with a painter of its own, as a canvas would draw it
// with nothing kept: the box's corner at (x, y), turned by the escapement, the box filled when
// the brush is solid, the glyphs at the baseline.
void DrawAfresh(QImage& image, const TCanvas& canvas, int x, int y, const char* text)
{
    const QFont& font = canvas.Font.Handle()->Font();
    const QFontMetrics metrics(font);
    const QString unicode = QString::fromUtf8(text);
    QPainter painter(&image);
    painter.translate(x, y);
    const int escapement = canvas.Font.Handle()->Description().lfEscapement;
    if (escapement != 0)
        painter.rotate(-(escapement / 10.0));
    if (canvas.Brush.Style() == bsSolid) {
        const TColor b = canvas.Brush.Color();
        painter.fillRect(QRect(0, 0, metrics.horizontalAdvance(unicode), metrics.ascent() + metrics.descent()),
                         QColor(GetRValue(b), GetGValue(b), GetBValue(b)));
    }
    const TColor c = canvas.Font.Color();
    painter.setFont(font);
    painter.setPen(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    painter.drawText(0, metrics.ascent(), unicode);
}

testing::AssertionResult SamePicture(const QImage& a, const QImage& b)
{
    int inkDiffers = 0, channelDiffers = 0, ink = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const bool inkP = (p & 0xFFFFFF) != 0xFFFFFF, inkQ = (q & 0xFFFFFF) != 0xFFFFFF;
            ink += inkP;
            inkDiffers += inkP != inkQ;
            channelDiffers += std::abs(qRed(p) - qRed(q)) > 1 || std::abs(qGreen(p) - qGreen(q)) > 1 ||
                              std::abs(qBlue(p) - qBlue(q)) > 1;
        }
    if (inkDiffers || channelDiffers)
        return testing::AssertionFailure() << inkDiffers << " pixels differ in ink, " << channelDiffers
                                           << " by more than 1 in a channel";
    return testing::AssertionSuccess() << ink << " pixels of ink";
}

TEST(TextRendering, KeptAndCulledDrawingsEqualDrawingAfresh)
{
    const char* const electric = "\xb9\x71";  // 電
    struct Place {
        int x, y;
    };
    // Inside; cut by the left and top edges; cut by the right and bottom edges, deeply and by a
    // few pixels, with a few pixels left to see; wholly outside.
    const Place places[] = {{40, 40}, {-9, -6}, {70, 66}, {62, 20}, {20, 61}, {77, 20}, {20, 77}, {-200, 30}};
    for (int height : {-21, -40}) {
        for (TBrushStyle brush : {bsClear, bsSolid}) {
            for (int angle : {0, 10, 45, 90, 170, 360, -35}) {
                for (const Place& place : places) {
                    SCOPED_TRACE("height " + std::to_string(height) + " brush " + std::to_string(brush) + " angle " +
                                 std::to_string(angle) + " at " + std::to_string(place.x) + "," + std::to_string(place.y));
                    WhiteCanvas kept(80, 80);
                    kept.canvas.Font.SetCharset(CHINESEBIG5_CHARSET);
                    kept.canvas.Font.SetHeight(height);
                    kept.canvas.Font.SetName("\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9");  // 全真顏體
                    kept.canvas.Font.SetColor(clRed);
                    kept.canvas.Brush.SetStyle(brush);
                    kept.canvas.Brush.SetColor(RGB(120, 200, 90));
                    LOGFONT lf;
                    GetObject(kept.canvas.Font.Handle(), sizeof lf, &lf);
                    lf.lfEscapement = angle * 10;
                    kept.canvas.Font.SetHandle(CreateFontIndirect(&lf));

                    // Twice: the second drawing comes from what the first one kept.
                    kept.canvas.TextOut(place.x, place.y, electric);
                    kept.image.fill(Qt::white);
                    kept.canvas.TextOut(place.x, place.y, electric);

                    QImage afresh(80, 80, QImage::Format_RGB32);
                    afresh.fill(Qt::white);
                    DrawAfresh(afresh, kept.canvas, place.x, place.y, "電");
                    EXPECT_TRUE(SamePicture(kept.image, afresh));
                }
            }
        }
    }
}

// A kept rendering is a picture in one colour: drawn again at once in the same font and
// another colour, the text takes the new colour, then the old one again.
TEST(TextRendering, ATextDrawnAgainInAnotherColourTakesThatColour)
{
    WhiteCanvas w(140, 40);
    w.canvas.Font.SetCharset(CHINESEBIG5_CHARSET);
    w.canvas.Font.SetHeight(-21);
    w.canvas.Font.SetName("\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9");  // 全真顏體
    const TColor colours[] = {clRed, clBlue, clRed, clBlue};
    for (int i = 0; i < 4; ++i) {
        w.canvas.Font.SetColor(colours[i]);
        w.canvas.TextOut(5 + 32 * i, 8, "\xb9\x71");  // 電
    }
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("text " + std::to_string(i + 1));
        const bool red = colours[i] == clRed;
        int own = 0, other = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 32 * i; x < 32 * (i + 1); ++x) {
                // Smoothed edges blend the colour with white: red ink keeps more red than blue,
                // blue ink more blue than red.
                const TColor p = w.canvas.Pixel(x, y);
                const bool reddish = GetRValue(p) > GetBValue(p), bluish = GetBValue(p) > GetRValue(p);
                own += red ? reddish : bluish;
                other += red ? bluish : reddish;
            }
        EXPECT_GT(own, 20);
        EXPECT_EQ(other, 0);
    }
}

TEST(TextRendering, WhatIsKeptStaysWithinItsBudget)
{
    WhiteCanvas w(300, 300);
    w.canvas.Font.SetHeight(-200);
    w.canvas.Font.SetName("\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9");
    // Three hundred turned renderings, each the ink of a 200-pixel glyph (about 110 kB): more
    // than the budget holds.
    for (int angle = 0; angle < 3000; angle += 10)
        TextOutRotated(&w.canvas, 150, 150, "\xb9\x71", 5, angle, 0, 0);
    EXPECT_GT(KeptTextRenderingBytes(), kTextRenderingBudget / 2);
    EXPECT_LE(KeptTextRenderingBytes(), kTextRenderingBudget);
}

// Blanks and control characters have no ink; Qt reports their ink far away from the text,
// which must not make a rendering of that size. A text too large to keep is drawn afresh.
TEST(TextRendering, InklessAndHugeTextsMakeNoHugeImages)
{
    WhiteCanvas w(60, 60);
    w.canvas.Font.SetHeight(-21);
    w.canvas.Font.SetName("\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9");
    ForgetKeptTextRenderings();
    struct Case {
        const char* name;
        const char* text;
        bool advances;  // a text with an advance has a box, and its rendering is kept (no pixels without ink)
    };
    const Case cases[] = {
        {"a tab", "\t", true},     {"a space", " ", true},       {"a tab between letters", "A\tB", true},
        {"a form feed", "\x0c", false}, {"a line feed", "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = KeptTextRenderingBytes();
        w.canvas.TextOut(10, 10, c.text);
        const std::size_t added = KeptTextRenderingBytes() - before;
        EXPECT_EQ(added > 0, c.advances) << "\"" << c.text << "\"";
        EXPECT_LT(added, std::size_t(64) << 10) << "\"" << c.text << "\"";
    }

    WhiteCanvas huge(300, 300);
    huge.canvas.Font.SetHeight(-1000);
    huge.canvas.Font.SetName("\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9");
    huge.canvas.Font.SetColor(clRed);
    const std::size_t before = KeptTextRenderingBytes();
    TextOutRotated(&huge.canvas, 150, 150, "\xb9\x71\xbe\xf7\xb9\x71\xb3\x71", 5, 45, 0, 0);  // 電機電通
    EXPECT_LE(KeptTextRenderingBytes(), before) << "nothing this large is kept";
    EXPECT_GT(CountPixels(huge.canvas, 0, 0, 300, 300, clRed), 1000) << "but it is drawn";
}

}  // namespace
