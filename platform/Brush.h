#pragma once
#include "platform/Colors.h"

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
