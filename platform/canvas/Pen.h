#pragma once
#include "platform/base/Colors.h"

// A canvas pen: always solid and one pixel wide.
class TPen {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }

private:
    TColor color_ = clBlack;
};
