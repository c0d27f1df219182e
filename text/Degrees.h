#pragma once

// Angles are whole degrees, counterclockwise on screen. They become radians with the constant
// 3.141592653, a little below pi, as the program always has: 90, 180 and 360 degrees then do
// not give exact zeros for their cosines and sines, and every placement that turns text
// depends on those exact values. The product is formed in extended precision and rounded to
// double.
inline constexpr double kTruncatedPi = 3.141592653;

inline double DegreesToRadians(int degrees)
{
    return static_cast<double>(static_cast<long double>(degrees) * static_cast<long double>(kTruncatedPi) * (1.0L / 180.0L));
}
