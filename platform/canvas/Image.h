#pragma once
#include "platform/canvas/Canvas.h"
#include "platform/base/Object.h"

#include <memory>

// An image control that is never put on the screen here: a bitmap of the control's size,
// made white on the first access to its canvas, which keeps its content between uses.
class TImage : public TObject {
public:
    TImage(int left, int top, int width, int height);
    ~TImage() override;
    TImage(const TImage&) = delete;
    TImage& operator=(const TImage&) = delete;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }

    // Whether the bitmap exists yet.
    bool HasBitmap() const { return bitmap_ != nullptr; }
    TCanvas* Canvas();
    // The zoom of its canvas (see TCanvas): the bitmap's pixels per logical pixel. A change
    // makes the bitmap afresh, white, at the new resolution.
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);

private:
    int left_, top_, width_, height_;
    bool visible_ = true;
    double zoom_ = 1.0;
    std::unique_ptr<QImage> bitmap_;
    std::unique_ptr<TCanvas> canvas_;
};
