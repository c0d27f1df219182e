#pragma once
#include "platform/base/Colors.h"

enum TBrushStyle { bsSolid, bsClear };

// A canvas brush: solid fills with Color; bsClear fills nothing (text gets no background).
class TBrush {
public:
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle style) { style_ = style; }
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }

private:
    TBrushStyle style_ = bsSolid;
    TColor color_ = clWhite;
};

// Gives a brush a style for as long as it lives, then puts back the style it had.
class BrushStyleScope {
public:
    BrushStyleScope(TBrush& brush, TBrushStyle style) : brush_(brush), saved_(brush.Style()) { brush_.SetStyle(style); }
    ~BrushStyleScope() { brush_.SetStyle(saved_); }
    BrushStyleScope(const BrushStyleScope&) = delete;
    BrushStyleScope& operator=(const BrushStyleScope&) = delete;

private:
    TBrush& brush_;
    TBrushStyle saved_;
};
