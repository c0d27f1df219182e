#pragma once
#include "platform/canvas/Canvas.h"

#include <QImage>

#include <memory>

// A white image with a canvas over it, for drawing tests.
struct WhiteCanvas {
    WhiteCanvas(int width, int height) : image(width, height, QImage::Format_RGB32), canvas(&image)
    {
        image.fill(Qt::white);
    }
    QImage image;
    TCanvas canvas;
};

struct InkBox {
    int left, top, right, bottom;  // right and bottom excluded; empty when right <= left
    bool Empty() const { return right <= left || bottom <= top; }
};

// The bounding box of every pixel that is not pure white in [x0, x1) x [y0, y1) of the canvas.
inline InkBox InkBounds(const TCanvas& canvas, int x0, int y0, int x1, int y1)
{
    InkBox box{x1, y1, x0, y0};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (canvas.Pixel(x, y) != clWhite) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x + 1);
                box.bottom = std::max(box.bottom, y + 1);
            }
    return box;
}

// The escapement, in tenths of a degree, of the font a font object holds.
inline int EscapementOf(const TFont& font)
{
    LOGFONT lf;
    GetObject(font.Handle(), sizeof lf, &lf);
    return lf.lfEscapement;
}

inline int CountPixels(const TCanvas& canvas, int x0, int y0, int x1, int y1, TColor color)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += canvas.Pixel(x, y) == color;
    return n;
}
