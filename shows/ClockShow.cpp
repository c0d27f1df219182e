// "測試": a clock dial of rotated labels, then the "SHOW ME" anchor grid turned in steps of 45°.
#include "shows/ClockShow.h"

#include "main_form/MainForm.h"
#include "platform/runtime/Application.h"
#include "platform/base/ExtendedReal.h"
#include "platform/base/ExtendedSine.h"
#include "text/Degrees.h"
#include "text/TextOutRotated.h"

#include <cstdio>

namespace {

constexpr int kDialRadius = 100;
constexpr int kGridHalf = 200;
constexpr unsigned kDialPauseMs = 1500;
constexpr unsigned kGridPauseMs = 1000;

// "%d:text中文": the longest label (10 to 12) takes 11 bytes and the terminator.
constexpr char kLabelFormat[] = "%d:text\xa4\xa4\xa4\xe5";
constexpr char kGridText[] = "SHOW ME";

}  // namespace

DialPoint ClockDialPoint(int i, int cx, int cy)
{
    const ExtendedSineCosine turn = ExtendedSinCos(DegreesToRadians(30 * i));
    const ExtendedReal radius = ExtendedReal::FromInt(kDialRadius);
    const ExtendedReal px = turn.sine * radius + ExtendedReal::FromInt(cx);
    const ExtendedReal py = ExtendedReal::FromInt(cy) - turn.cosine * radius;
    return {px.TruncateToInt(), py.TruncateToInt()};
}

void TForm1::Button1Click(TObject*)
{
    TCanvas* canvas = Canvas();
    const int cx = ClientHeight() / 2;
    const int cy = ClientHeight() / 2;

    canvas->Pen.SetColor(clRed);
    canvas->Font.SetColor(clRed);
    Refresh();

    for (int i = 1; i <= 12; ++i) {
        const DialPoint p = ClockDialPoint(i, cx, cy);
        char label[12];
        std::snprintf(label, sizeof label, kLabelFormat, i);
        // Outside the circle reading toward the centre, then inside reading away from it;
        // the middle of the label's end edge sits on the dial point both times.
        TextOutRotated(canvas, p.x, p.y, label, 6, 270 - 30 * i, 0, 0);
        TextOutRotated(canvas, p.x, p.y, label, 6, 90 - 30 * i, 0, 0);
        canvas->Pen.SetColor(clRed);
        canvas->MoveTo(cx, cy);
        canvas->LineTo(p.x, p.y);
    }
    Sleep(kDialPauseMs);
    Refresh();

    // Nine passes pile up without clearing; grid point k of the 3 x 3 grid in reading order
    // gets anchor code k, so at 0° every text lies inside the grid square.
    for (int angle = 0; angle <= 360; angle += 45) {
        canvas->Font.SetColor(angle < 360 ? clRed : clBlue);
        std::int8_t code = 1;
        for (int row = -1; row <= 1; ++row) {
            for (int column = -1; column <= 1; ++column) {
                TextOutRotated(canvas, cx + kGridHalf * column, cy + kGridHalf * row, kGridText, code, angle, 0, 0);
                ++code;
            }
        }
        for (int j = -1; j <= 1; ++j) {
            canvas->Pen.SetColor(clBlack);
            canvas->MoveTo(cx - kGridHalf, cy + kGridHalf * j);
            canvas->LineTo(cx + kGridHalf, cy + kGridHalf * j);
            canvas->MoveTo(cx + kGridHalf * j, cy - kGridHalf);
            canvas->LineTo(cx + kGridHalf * j, cy + kGridHalf);
        }
        Sleep(kGridPauseMs);
    }
}
