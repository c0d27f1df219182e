#pragma once
// Inside the canvas layer only: the layer's colours (0x00BBGGRR) as Qt's.
#include "platform/base/Colors.h"

#include <QColor>

inline QColor QtColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline QRgb QtRgb(TColor c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
