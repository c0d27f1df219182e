#pragma once
#include "platform/canvas/Canvas.h"

#include <string>

// One glyph of the animated shows: a short text at an integer point of the window, drawn
// turned about its centre, that falls under its own constant acceleration once started.
// The show that owns it steps and draws it frame by frame.
class FallingText {
public:
    float Accel;   // pixels per time unit squared; positive moves down the window
    float Angle;   // degrees; drawn by its whole part
    float Time;    // time fallen so far
    bool Falling;  // Step changes nothing while false
    std::string Text;  // a copy of the text given (Big5 bytes)
    int X;         // never changed after construction or Reset
    int Y;         // moved by Step

    // An empty text; Reset gives the rest before any other use.
    FallingText();
    FallingText(const char* text, int x, int y, float accel, float angle);
    FallingText(const FallingText&) = delete;
    FallingText& operator=(const FallingText&) = delete;

    // Makes the glyph anew: resting, Time 0, the new text, point, acceleration and angle.
    void Reset(const char* text, int x, int y, float accel, float angle);
    void Start() { Falling = true; }
    bool IsFalling() const { return Falling; }
    // One frame of a falling glyph: Y moves by ((0.5 Accel)(2 Time - dt)) dt, in double and
    // truncated toward zero (the fraction is dropped at every step), then Time grows by dt
    // and Angle by spin. Nothing happens to a resting glyph.
    void Step(float dt, float spin);
    void SetAngle(float angle) { Angle = angle; }
    // Draws Text centred on (X, Y), turned by the whole part of Angle (truncated toward zero).
    void Draw(TCanvas* canvas);
};
