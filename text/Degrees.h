#pragma once
#include "platform/base/ExtendedReal.h"

// Angles are whole degrees, counterclockwise on screen. They become radians with the constant
// 3.141592653, a little below pi, as the program always has: 90, 180 and 360 degrees then do
// not give exact zeros for their cosines and sines, and every placement that turns text
// depends on those exact values. The product degrees x pi x (1/180) is formed in extended
// precision, 1/180 too, and rounded to double.
inline constexpr double kTruncatedPi = 3.141592653;

inline double DegreesToRadians(int degrees)
{
    constexpr ExtendedReal kPi = ExtendedReal::FromDouble(kTruncatedPi);
    constexpr ExtendedReal kOneOver180 = ExtendedReal::FromQuotient(1, 180);
    return (ExtendedReal::FromInt(degrees) * kPi * kOneOver180).ToDouble();
}
