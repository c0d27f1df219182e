#pragma once

struct DialPoint {
    int x, y;
};

// The point of label i (1 to 12) on the dial of radius 100 about (cx, cy): at 30*i degrees
// clockwise from 12 o'clock, with the sine and cosine kept in extended precision, scaled and
// added to the centre in it (platform/base/ExtendedSine.h and ExtendedReal.h, the same on every
// machine), and the coordinates truncated toward zero.
DialPoint ClockDialPoint(int i, int cx, int cy);
