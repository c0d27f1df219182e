#include "glyphs/Random.h"

#include "support/FormFixture.h"
#include "support/Raster.h"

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
        onSleep = [this](unsigned ms) {
            events.push_back("draws " + std::to_string(drawsSincePause));
            events.push_back("sleep " + std::to_string(ms));
            drawsSincePause = 0;
        };
        Hooks().messageBox = [this](const std::string&, const std::string& text, bool) {
            events.push_back("message " + text);
        };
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
    onSleep = [&](unsigned) {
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
