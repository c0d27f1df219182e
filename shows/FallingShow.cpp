// "旋轉字": a spinning 雪 beside an upright 花, then 120 letters scattered at random that fall.
#include "glyphs/FallingText.h"
#include "glyphs/Random.h"
#include "main_form/MainForm.h"
#include "platform/runtime/Application.h"
#include "shows/ShowTexts.h"
#include "text/TextOutRotated.h"

namespace {


// J stands before I.
const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "J", "I", "K", "L"};

constexpr int kCrowdSize = 120;
constexpr int kCrowdFrames = 40;
constexpr unsigned kSpinPauseMs = 100;
constexpr unsigned kFallPauseMs = 200;
constexpr float kFrameTime = 0.5f;

}  // namespace

void TForm1::Button2Click(TObject*)
{
    TCanvas* canvas = Canvas();

    // Opening marks, in whatever rotation the window font carries.
    canvas->TextOut(100, 100, "TEST");
    TextOutRotated(canvas, 100, 100, "A", 5, 90, 0, 0);
    canvas->MoveTo(100, 100);
    canvas->LineTo(200, 100);

    // Ten frames: the snow glyph at 10, 0, 100, ..., 800 degrees beside the upright flower.
    FallingText snow(kSnow, 200, 20, 0.0f, 10.0f);
    FallingText flower(kFlower, 250, 20, 20.0f, 0.0f);
    for (int v = 0; v <= 90; v += 10) {
        snow.Draw(canvas);
        snow.SetAngle(static_cast<float>(10 * v));
        flower.Draw(canvas);
        Sleep(kSpinPauseMs);
        Refresh();
    }

    FallingText crowd[kCrowdSize];
    Refresh();
    SeedRandom();
    for (FallingText& glyph : crowd) {
        const int angle = RandomBelow(30);
        const int accel = RandomBelow(12) + 2;
        const int y = RandomBelow(200);
        const int x = RandomBelow(300);
        const char* letter = kLetters[RandomBelow(12)];
        glyph.Reset(letter, x, y, static_cast<float>(accel), static_cast<float>(angle));
        if (RandomBelow(2) != 0)
            glyph.Start();
    }

    // In frame j, a resting glyph j is started in the first pass instead of glyph 0 being
    // stepped and drawn; every other pass steps and draws glyph k.
    for (int j = 0; j < kCrowdFrames; ++j) {
        Refresh();
        for (int k = 0; k < kCrowdSize; ++k) {
            if (crowd[j].IsFalling()) {
                crowd[k].Step(kFrameTime, 0);
                crowd[k].Draw(canvas);
            } else {
                crowd[j].Start();
            }
        }
        Sleep(kFallPauseMs);
        if (j == 0)
            ShowMessage("Start falling texts!");
    }
}
