/*
 * Moves one text down the window under constant acceleration and draws it turned. Reset leaves it
 * at rest, and Step changes it once Falling is set.
 */
#include "glyphs/FallingText.h"

#include "platform/base/PositionArithmetic.h"
#include "text/TextOutRotated.h"

FallingText::FallingText() : Accel(0), Angle(0), Time(0), Falling(false), X(0), Y(0) {}

FallingText::FallingText(const char* text, int x, int y, float accel, float angle)
{
    Reset(text, x, y, accel, angle);
}

void FallingText::Reset(const char* text, int x, int y, float accel, float angle)
{
    Text = text ? text : "";
    Accel = accel;
    Angle = angle;
    Time = 0;
    X = x;
    Y = y;
    Falling = false;
}

void FallingText::Step(float dt, float spin)
{
    if (!Falling)
        return;
    // Time is the value from before this step.
    const double move = ((0.5 * double(Accel)) * (2.0 * double(Time) - double(dt))) * double(dt);
    // Dropped fractions never add up: with Accel 2, Time 1 and dt 0.5 the move is 0.75, and Y 10
    // stays 10.
    Y = TruncateToInt(double(Y) + move);
    Time = static_cast<float>(double(Time) + double(dt));
    Angle = static_cast<float>(double(Angle) + double(spin));
}

void FallingText::Draw(TCanvas* canvas)
{
    TextOutRotated(canvas, X, Y, Text.c_str(), 5, TruncateToInt(Angle), 0, 0);
}
