#pragma once
#include "platform/base/ExtendedReal.h"

struct ExtendedSineCosine {
    ExtendedReal sine, cosine;
};

// The sine and cosine of an angle in radians, rounded to the x87 extended format (to nearest,
// ties to even), as an x87 machine's long double sine and cosine give them, and the same on
// every machine.
//
// They are worked out in double-double arithmetic (about 100 bits, with IEEE double operations
// and exact fused products only, which every machine does alike): the angle less the nearest
// multiple of pi/2, with pi/2 held to 160 bits, then the Taylor series of the rest, and only the
// result is rounded to 64 bits. So a sine within 2^-64 of 1 stays below 1, as an x87 unit
// keeps it, where a double sine rounds it to 1.
ExtendedSineCosine ExtendedSinCos(double radians);
