#include "glyphs/Random.h"

#include "support/FormFixture.h"
#include "support/Raster.h"
#include "support/ShowRecording.h"

#include <string>
#include <vector>

namespace {

// A generator for the crowd: per glyph the six draws give angle 0, acceleration 2, y 199,
// x 5 * index (mod 300), letter index (mod 12), and `start` for the start draw.
std::function<int()> CrowdSource(int start)
{
    return [start, draw = 0]() mutable {
        const int glyph = draw / 6, which = draw % 6;
        ++draw;
        switch (which) {
        case 0: return 0;
        case 1: return 0;
        case 2: return 199;
        case 3: return (5 * glyph) % 300;
        case 4: return glyph % 12;
        default: return start;
        }
    };
}

class FallingShow : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        // What happened, in order: "sleep N", "message", and the number of text outputs drawn
        // between two pauses.
        services.onPause = [this](unsigned ms) {
            events.push_back("draws " + std::to_string(drawsSincePause));
            events.push_back("sleep " + std::to_string(ms));
            drawsSincePause = 0;
        };
        services.onBox = [this](const ScriptedServices::Box& box) { events.push_back("message " + box.text); };
    }
    void TearDown() override
    {
        SetRandomSourceForTesting(nullptr);
        FormFixture::TearDown();
    }

    void Run(int start)
    {
        TForm1* f = Open(1000, 700);
        auto previous = f->Canvas()->OnChange;
        f->Canvas()->OnChange = [this, previous](const TRect* frame) {
            ++drawsSincePause;
            previous(frame);
        };
        SetRandomSourceForTesting(CrowdSource(start));
        f->Button2Click(f);
    }

    // The draw counts of the forty crowd frames; each count includes the frame's Refresh, and
    // frame 0's also the two clearings that end phase 2 and precede the scattering.
    std::vector<int> CrowdDraws() const
    {
        std::vector<int> draws;
        for (size_t i = 0; i + 1 < events.size(); ++i)
            if (events[i + 1] == "sleep 200")
                draws.push_back(std::stoi(events[i].substr(6)));
        return draws;
    }

    std::vector<std::string> events;
    int drawsSincePause = 0;
};

// A glyph of the crowd as the show's rules move it: six draws place it, frames of 0.5 step it.
struct CrowdGlyph {
    std::string letter;
    int x, y, angle;
    float accel, time = 0;
    bool falling;

    void Step()
    {
        if (!falling)
            return;
        y = int(double(y) + ((0.5 * accel) * (2.0 * time - 0.5)) * 0.5);
        time = float(double(time) + 0.5);
    }
};

TEST_F(FallingShow, DrawsTheOpeningTheSpinAndEveryCrowdFrameFromTheSixDrawsPerGlyph)
{
    TForm1* f = Open(1000, 700);
    const TCanvas* window = f->Canvas();
    // Raw generator values, all different, so that any other modulus or order of the draws
    // places some glyph elsewhere.
    std::vector<int> raw;
    unsigned state = 12345;
    for (int i = 0; i < 120 * 6; ++i) {
        state = state * 1103515245u + 12345u;
        raw.push_back(int((state >> 8) & 0x7FFFFF));
    }
    SetRandomSourceForTesting([&raw, next = size_t(0)]() mutable { return raw.at(next++); });

    const int height = f->Canvas()->TextHeight("A");
    auto width = [f](const std::string& text) { return f->Canvas()->TextWidth(text.c_str()); };
    const std::string snow = "\xb3\xb7", flower = "\xaa\xe1";  // 雪, 花

    std::vector<std::string> expected{
        shown::Text("TEST", 100, 100, 0, clRed, bsSolid),
        shown::Turned("A", 100, 100, width("A"), height, 5, 90, clRed),
        shown::Line(100, 100, 200, 100, clBlack),
    };
    for (int angle : {10, 0, 100, 200, 300, 400, 500, 600, 700, 800}) {
        expected.push_back(shown::Turned(snow, 200, 20, width(snow), height, 5, angle, clRed));
        expected.push_back(shown::Turned(flower, 250, 20, width(flower), height, 5, 0, clRed));
        expected.push_back(shown::Sleep(100));
        expected.push_back(shown::kRefresh);
    }
    expected.push_back(shown::kRefresh);

    // The letters in table order: J stands before I.
    const char* const letters[12] = {"A", "B", "C", "D", "E", "F", "G", "H", "J", "I", "K", "L"};
    std::vector<CrowdGlyph> crowd;
    for (int i = 0; i < 120; ++i) {
        const int* r = &raw[size_t(6 * i)];
        crowd.push_back({.letter = letters[r[4] % 12], .x = r[3] % 300, .y = r[2] % 200, .angle = r[0] % 30,
                         .accel = float(r[1] % 12 + 2), .falling = r[5] % 2 != 0});
    }
    for (int j = 0; j < 40; ++j) {
        expected.push_back(shown::kRefresh);
        for (int k = 0; k < 120; ++k) {
            if (crowd[size_t(j)].falling) {
                CrowdGlyph& g = crowd[size_t(k)];
                g.Step();
                expected.push_back(shown::Turned(g.letter, g.x, g.y, width(g.letter), height, 5, g.angle, clRed));
            } else {
                crowd[size_t(j)].falling = true;
            }
        }
        expected.push_back(shown::Sleep(200));
        if (j == 0)
            expected.push_back(shown::Message("Start falling texts!"));
    }

    shown::ShowRecording recording;
    f->Button2Click(f);
    EXPECT_TRUE(shown::SameSequence(recording.On(window), expected));
}

TEST_F(FallingShow, AllStartedGlyphsAreDrawnInEveryFrameAndTheBoxComesOnceAfterFrameZero)
{
    Run(1);
    std::vector<int> draws(40, 1 + 120);
    draws[0] += 2;
    EXPECT_EQ(CrowdDraws(), draws);

    std::vector<std::string> order;
    for (const std::string& e : events)
        if (e.rfind("draws", 0) != 0)
            order.push_back(e);
    std::vector<std::string> expected(10, "sleep 100");
    expected.push_back("sleep 200");
    expected.push_back("message Start falling texts!");
    expected.insert(expected.end(), 39, "sleep 200");
    EXPECT_EQ(order, expected);
}

TEST_F(FallingShow, RestingGlyphJStartsInFrameJInsteadOfGlyphZeroBeingDrawn)
{
    Run(0);
    std::vector<int> expected(40, 1 + 119);
    expected[0] += 2;
    EXPECT_EQ(CrowdDraws(), expected);
}

TEST_F(FallingShow, OpeningMarksAndGlyphsAreGoneAtTheEnd)
{
    Run(1);
    // Phase 1 and 2 drew around (100, 100) and (200..250, 20); the crowd stands at y >= 199.
    EXPECT_EQ(CountPixels(*form->Canvas(), 0, 0, 320, 150, clWhite), 320 * 150);
    EXPECT_GT(CountPixels(*form->Canvas(), 0, 150, 320, 700, clWhite), 0);
    EXPECT_LT(CountPixels(*form->Canvas(), 0, 150, 320, 700, clWhite), 320 * 550) << "frame 39 stays";
}

TEST_F(FallingShow, TheFirstFrameShowsTheOpeningMarksAndBothGlyphs)
{
    TForm1* f = Open(1000, 700);
    bool checked = false;
    services.onPause = [&](unsigned) {
        if (checked)
            return;
        checked = true;
        EXPECT_FALSE(InkBounds(*f->Canvas(), 85, 80, 99, 120).Empty()) << "the turned A";
        EXPECT_EQ(f->Canvas()->Pixel(150, 100), f->Canvas()->Pen.Color()) << "the line";
        EXPECT_FALSE(InkBounds(*f->Canvas(), 180, 0, 225, 45).Empty()) << "雪";
        EXPECT_FALSE(InkBounds(*f->Canvas(), 235, 5, 265, 40).Empty()) << "花";
        EXPECT_FALSE(InkBounds(*f->Canvas(), 120, 100, 180, 130).Empty()) << "TEST";
    };
    SetRandomSourceForTesting(CrowdSource(1));
    f->Button2Click(f);
    EXPECT_TRUE(checked);
}

}  // namespace
