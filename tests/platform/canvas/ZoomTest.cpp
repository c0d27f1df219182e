// A canvas at a zoom: logical coordinates, finer pixels. Lines and edges fill exactly the fine
// pixels of their logical pixels, text is drawn at the fine resolution in the place and size
// of its zoom 1 drawing, and a logical pixel reads as its most inked fine pixel.
#include "glyphs/Banner.h"
#include "platform/canvas/Canvas.h"

#include "support/Raster.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <string>

namespace {

// A white canvas of a logical size at a zoom, over an image of the fine size.
struct ZoomedCanvas {
    ZoomedCanvas(int width, int height, double zoom)
        : image(int(std::floor(width * zoom)), int(std::floor(height * zoom)), QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        canvas.SetSurface(&image, width, height, zoom);
    }
    QImage image;
    TCanvas canvas;
};

// The fine pixels a logical range covers at a zoom: [floor(a * z), floor(b * z)).
int F(int v, double zoom) { return int(std::floor(v * zoom)); }

TEST(Zoom, LinesAndEdgesFillExactlyTheFinePixelsOfTheirLogicalPixels)
{
    for (double zoom : {2.0, 1.5, 1.25, 3.0}) {
        SCOPED_TRACE("zoom " + std::to_string(zoom));
        WhiteCanvas plain(60, 40);
        ZoomedCanvas fine(60, 40, zoom);
        for (TCanvas* c : {&plain.canvas, &fine.canvas}) {
            c->Pen.SetColor(clBlack);
            c->Brush.SetColor(clBlue);
            c->Rectangle(3, 4, 29, 17);
            c->MoveTo(31, 2);
            c->LineTo(57, 37);
            c->MoveTo(5, 35);
            c->LineTo(50, 21);
        }
        // Every fine pixel is its logical pixel's colour at zoom 1.
        int differ = 0;
        for (int y = 0; y < fine.image.height(); ++y)
            for (int x = 0; x < fine.image.width(); ++x) {
                const int lx = int(std::floor((x + 0.5) / zoom)), ly = int(std::floor((y + 0.5) / zoom));
                // The logical pixel whose fine range holds x (the floor rule, exactly).
                int cx = lx, cy = ly;
                while (F(cx + 1, zoom) <= x)
                    ++cx;
                while (F(cx, zoom) > x)
                    --cx;
                while (F(cy + 1, zoom) <= y)
                    ++cy;
                while (F(cy, zoom) > y)
                    --cy;
                differ += (fine.image.pixel(x, y) & 0xFFFFFF) != (plain.image.pixel(cx, cy) & 0xFFFFFF);
            }
        EXPECT_EQ(differ, 0);
        // Read back logically, the two canvases agree pixel for pixel.
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                ASSERT_EQ(fine.canvas.Pixel(x, y), plain.canvas.Pixel(x, y)) << x << "," << y;
    }
}

TEST(Zoom, TextIsDrawnFineWhereAndAsLargeAsAtZoomOne)
{
    struct Case {
        const char* name;
        const char* text;
        int angle;
    };
    const Case cases[] = {{"Latin", "SHOW ME", 0}, {"a character", "\xb9\x71", 0}, {"turned", "SHOW ME", 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WhiteCanvas plain(200, 120);
        ZoomedCanvas fine(200, 120, 2.0);
        for (TCanvas* canvas : {&plain.canvas, &fine.canvas}) {
            canvas->Font.SetCharset(CHINESEBIG5_CHARSET);
            canvas->Font.SetHeight(-21);
            canvas->Font.SetName("\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9");  // 全真顏體
            canvas->Font.SetColor(clRed);
            LOGFONT lf;
            GetObject(canvas->Font.Handle(), sizeof lf, &lf);
            lf.lfEscapement = c.angle * 10;
            canvas->Font.SetHandle(CreateFontIndirect(&lf));
            canvas->TextOut(60, 50, c.text);
        }
        EXPECT_EQ(fine.canvas.TextWidth(c.text), plain.canvas.TextWidth(c.text)) << "measures stay logical";
        EXPECT_EQ(fine.canvas.TextHeight(c.text), plain.canvas.TextHeight(c.text));
        // The ink box at zoom 2 is within 2 fine pixels of twice the zoom 1 box.
        QImage reference = plain.image;
        WhiteCanvas fineView(fine.image.width(), fine.image.height());
        fineView.image = fine.image;
        fineView.canvas.SetSurface(&fineView.image);
        const InkBox one = InkBounds(plain.canvas, 0, 0, 200, 120);
        const InkBox two = InkBounds(fineView.canvas, 0, 0, fine.image.width(), fine.image.height());
        ASSERT_FALSE(one.Empty());
        EXPECT_NEAR(two.left, 2 * one.left, 2);
        EXPECT_NEAR(two.top, 2 * one.top, 2);
        EXPECT_NEAR(two.right, 2 * one.right, 2);
        EXPECT_NEAR(two.bottom, 2 * one.bottom, 2);
        // Drawn at the fine resolution, not a picture of zoom 1 made larger: it differs from
        // both the nearest and the smooth upscale.
        const QImage nearest = reference.scaled(400, 240, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        const QImage smooth = reference.scaled(400, 240, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        int fromNearest = 0, fromSmooth = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 400; ++x) {
                fromNearest += fine.image.pixel(x, y) != nearest.pixel(x, y);
                fromSmooth += fine.image.pixel(x, y) != smooth.pixel(x, y);
            }
        EXPECT_GT(fromNearest, 100);
        EXPECT_GT(fromSmooth, 100);
    }
}

// A logical pixel is inked when any of its fine pixels is: a capture at zoom 2 counts about
// as many points as at zoom 1, and its mask has the zoom 1 mask's size.
TEST(Zoom, ACaptureCountsLogicalPixelsAboutAsAtZoomOne)
{
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {{"電", "\xb9\x71"}, {"機", "\xbe\xf7"}, {"系", "\xa8\x74"}, {"通", "\xb3\x71"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int counts[2] = {};
        int sizes[2][2] = {};
        for (int i = 0; i < 2; ++i) {
            ZoomedCanvas canvas(100, 100, i == 0 ? 1.0 : 2.0);
            canvas.canvas.Font.SetCharset(CHINESEBIG5_CHARSET);
            canvas.canvas.Font.SetHeight(-21);
            canvas.canvas.Font.SetName("\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9");  // 全真顏體
            Banner banner;
            banner.SetText(c.text);
            banner.Capture(&canvas.canvas, 0, 0);
            counts[i] = banner.Count;
            sizes[i][0] = canvas.canvas.TextWidth(c.text);
            sizes[i][1] = canvas.canvas.TextHeight(c.text);
        }
        RecordProperty(std::string("points_") + c.name, std::to_string(counts[0]) + " at zoom 1, " + std::to_string(counts[1]) + " at zoom 2");
        EXPECT_EQ(sizes[1][0], sizes[0][0]);
        EXPECT_EQ(sizes[1][1], sizes[0][1]);
        EXPECT_GE(counts[1], counts[0] * 95 / 100);
        EXPECT_LE(counts[1], counts[0] * 110 / 100);
    }
}

}  // namespace
