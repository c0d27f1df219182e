/*
 * Drives a falling glyph by hand: Start sets it falling, each Step advances its time, position and
 * angle, and Draw puts it on a canvas that is then measured. Positions are compared as whole
 * pixels, since Y is truncated after every step and the loss carries into the next one. The last
 * test checks how many values RandomBelow takes from the rand() sequence, because everything drawn
 * later depends on that.
 */
#include "glyphs/FallingText.h"
#include "glyphs/Random.h"

#include "support/Raster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

TEST(FallingTextStep, SequencesOfAFallingGlyph)
{
    struct Case {
        const char* name;
        float accel;
        int startY;
        std::vector<int> ys;  // Y after each Step(0.5, 0)
    };
    // The expected values fit Y + accel * t * 0.5 - accel * 0.125, with t the time before the
    // step, truncated towards zero. With accel 4 from 100: 99.5 gives 99, then 99 + 1 - 0.5 = 99.5
    // gives 99 again, then 99 + 2 - 0.5 = 100.5 gives 100.
    const Case cases[] = {
        {"the first step moves up by one pixel", 4, 100, {99, 99, 100, 102, 105, 109}},
        {"-0.25 truncates to 0", 2, 0, {0, 0, 0, 1, 2, 4}},
        {"-1.625 truncates to -1", 13, 0, {-1, 0, 4, 12, 23, 37}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FallingText glyph("A", 10, c.startY, c.accel, 0);
        glyph.Start();
        for (size_t i = 0; i < c.ys.size(); ++i) {
            glyph.Step(0.5f, 0);
            EXPECT_EQ(glyph.Y, c.ys[i]) << "accel " << c.accel << " step " << i + 1;
            EXPECT_FLOAT_EQ(glyph.Time, 0.5f * float(i + 1));
        }
        EXPECT_EQ(glyph.X, 10);
    }
}

TEST(FallingTextStep, FortyStepsFromY199)
{
    // Truncating once at the end would give 2669. Truncating at every step loses 20 pixels over
    // the 40 steps, hence 2649.
    FallingText glyph("B", 0, 199, 13, 0);
    glyph.Start();
    for (int i = 0; i < 40; ++i)
        glyph.Step(0.5f, 0);
    EXPECT_EQ(glyph.Time, 20.0f);
    EXPECT_EQ(glyph.Y, 2649);
}

TEST(FallingTextStep, RestingGlyphStaysAndSpinAddsToAngle)
{
    FallingText glyph("C", 5, 50, 4, 10);
    // The spin of 10 is ignored along with the time, because the glyph has not been started.
    glyph.Step(0.5f, 10);
    EXPECT_EQ(glyph.Y, 50);
    EXPECT_EQ(glyph.Time, 0.0f);
    EXPECT_EQ(glyph.Angle, 10.0f);
    EXPECT_FALSE(glyph.IsFalling());

    glyph.Start();
    glyph.Step(0.5f, 3);
    EXPECT_EQ(glyph.Angle, 13.0f);
    glyph.Start();  // a second start changes nothing; time runs on
    glyph.Step(0.5f, 0);
    EXPECT_EQ(glyph.Time, 1.0f);
}

TEST(FallingTextStep, ResetMakesAFallingGlyphRestAnew)
{
    FallingText glyph("C", 5, 50, 4, 10);
    glyph.Start();
    glyph.Step(0.5f, 1);
    glyph.Reset("\xb3\xb7", 7, 8, 2, 30);  // 雪
    EXPECT_FALSE(glyph.IsFalling());
    EXPECT_EQ(glyph.Time, 0.0f);
    EXPECT_EQ(glyph.Text, "\xb3\xb7");
    EXPECT_EQ(glyph.X, 7);
    EXPECT_EQ(glyph.Y, 8);
    EXPECT_EQ(glyph.Accel, 2.0f);
    EXPECT_EQ(glyph.Angle, 30.0f);

    FallingText empty;
    EXPECT_EQ(empty.Text, "");
}


TEST(FallingTextDraw, DrawsAtTheTruncatedAngleCentredOnItsPoint)
{
    struct Case {
        const char* name;
        float angle;
        int escapement;
    };
    // The font's escapement is in tenths of a degree, so the fraction has to go before the
    // multiplication: 29.9 becomes 29, then 290, not 299.
    const Case cases[] = {
        {"29.9 draws at 29", 29.9f, 290},
        {"-0.5 draws at 0", -0.5f, 0},
        {"900 is never reduced", 900.0f, 9000},
        {"-29.9 draws at -29", -29.9f, -290},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WhiteCanvas w(200, 200);
        w.canvas.Font.SetHeight(-20);
        FallingText glyph("A", 100, 100, 0, 0);
        glyph.SetAngle(c.angle);
        glyph.Draw(&w.canvas);
        EXPECT_EQ(EscapementOf(w.canvas.Font), c.escapement) << c.angle;
    }
    // Upright, the ink is centred on the point.
    WhiteCanvas w(200, 200);
    w.canvas.Font.SetHeight(-20);
    FallingText glyph("H", 100, 100, 0, 0);
    glyph.Draw(&w.canvas);
    InkBox ink = InkBounds(w.canvas, 0, 0, 200, 200);
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 100, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 100, 4);
}

TEST(Random, BelowZeroDrawsNothingAndBelowOneConsumesOneValue)
{
    // Reading two values ahead from a fixed seed shows afterwards how far RandomBelow moved the
    // sequence.
    std::srand(1234);
    const int first = std::rand(), second = std::rand();

    std::srand(1234);
    EXPECT_EQ(RandomBelow(0), 0);
    EXPECT_EQ(std::rand(), first) << "RandomBelow(0) left the sequence where it was";

    std::srand(1234);
    EXPECT_EQ(RandomBelow(1), 0);
    EXPECT_EQ(std::rand(), second) << "RandomBelow(1) consumed one value";

    std::srand(1234);
    EXPECT_EQ(RandomBelow(30), first % 30);
}

}  // namespace
