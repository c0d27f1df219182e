#include "shows/ClockShow.h"

#include "support/FormFixture.h"
#include "support/Raster.h"
#include "support/ShowRecording.h"

#include "platform/base/PositionArithmetic.h"
#include "text/Degrees.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

TEST(ClockDial, PointsAroundTheCentre)
{
    const int dx[] = {49, 86, 100, 86, 50, 0, -50, -87, -100, -87, -51, -1};
    const int dy[] = {-87, -51, -1, 49, 86, 100, 86, 50, 0, -50, -87, -100};
    for (int centre : {384, 300}) {  // client heights 768 and 601
        for (int i = 1; i <= 12; ++i) {
            DialPoint p = ClockDialPoint(i, centre, centre);
            EXPECT_EQ(p.x - centre, dx[i - 1]) << "i = " << i;
            EXPECT_EQ(p.y - centre, dy[i - 1]) << "i = " << i;
        }
    }
    EXPECT_EQ(ClockDialPoint(3, 384, 384).x, 484);
    EXPECT_EQ(ClockDialPoint(3, 384, 384).y, 383);
    EXPECT_EQ(ClockDialPoint(12, 384, 384).x, 383);
    EXPECT_EQ(ClockDialPoint(12, 384, 384).y, 284);
}

// On an x87 machine (amd64) the dial's points are those its own long double sine and cosine
// give, scaled and added in long double, for any centre and any number of turns: the dial
// comes out as it always has there, and the same on every other machine.
TEST(ClockDial, PointsAreThoseOfTheX87SineAndCosine)
{
    if (std::numeric_limits<long double>::digits != 64)
        GTEST_SKIP() << "this machine's long double is not the x87 format";
    for (int i = -36; i <= 48; ++i) {
        const long double theta = DegreesToRadians(30 * i);
        const long double sine = std::sin(theta), cosine = std::cos(theta);
        for (int centre = -500; centre <= 3000; ++centre) {
            const DialPoint p = ClockDialPoint(i, centre, centre);
            ASSERT_EQ(p.x, TruncateToInt(sine * 100 + centre)) << "i = " << i << ", centre " << centre;
            ASSERT_EQ(p.y, TruncateToInt(centre - cosine * 100)) << "i = " << i << ", centre " << centre;
        }
    }
}

using ClockShow = FormFixture;

TEST_F(ClockShow, DrawsEachLabelSpokeGridTextAndLineWithItsAnchorAngleAndColour)
{
    TForm1* f = Open(1000, 601);  // centre (300, 300)
    const TCanvas* window = f->Canvas();
    const int height = f->Canvas()->TextHeight("SHOW ME");

    // Dial points relative to the centre, and the (outer, inner) label angles, for i = 1..12.
    const int dx[12] = {49, 86, 100, 86, 50, 0, -50, -87, -100, -87, -51, -1};
    const int dy[12] = {-87, -51, -1, 49, 86, 100, 86, 50, 0, -50, -87, -100};
    const int angles[12][2] = {{240, 60}, {210, 30}, {180, 0},    {150, -30},  {120, -60},  {90, -90},
                               {60, -120}, {30, -150}, {0, -180}, {-30, -210}, {-60, -240}, {-90, -270}};
    std::vector<std::string> expected{shown::kRefresh};
    for (int i = 1; i <= 12; ++i) {
        char label[16];
        std::snprintf(label, sizeof label, "%d:text\xa4\xa4\xa4\xe5", i);  // "%d:text中文"
        const int width = f->Canvas()->TextWidth(label);
        const int px = 300 + dx[i - 1], py = 300 + dy[i - 1];
        expected.push_back(shown::Turned(label, px, py, width, height, 6, angles[i - 1][0], clRed));
        expected.push_back(shown::Turned(label, px, py, width, height, 6, angles[i - 1][1], clRed));
        expected.push_back(shown::Line(300, 300, px, py, clRed));
    }
    expected.push_back(shown::Sleep(1500));
    expected.push_back(shown::kRefresh);

    // Grid points in reading order get codes 1 to 9; lines run from 100 to 500 at 100, 300, 500.
    const int width = f->Canvas()->TextWidth("SHOW ME");
    const int grid[3] = {100, 300, 500};
    for (int angle = 0; angle <= 360; angle += 45) {
        const TColor colour = angle == 360 ? clBlue : clRed;
        int code = 1;
        for (int row : grid)
            for (int column : grid)
                expected.push_back(shown::Turned("SHOW ME", column, row, width, height, code++, angle, colour));
        for (int j : grid) {
            expected.push_back(shown::Line(100, j, 500, j, clBlack));
            expected.push_back(shown::Line(j, 100, j, 500, clBlack));
        }
        expected.push_back(shown::Sleep(1000));
    }

    shown::ShowRecording recording;
    f->Button1Click(f);
    EXPECT_TRUE(shown::SameSequence(recording.On(window), expected));
}


TEST_F(ClockShow, DialThenNineGridPassesLeavingPenBlackAndFontBlueTurned360)
{
    TForm1* f = Open(1000, 601);  // centre (300, 300)
    TCanvas& canvas = *f->Canvas();
    std::vector<int> dialRed, gridRed;
    services.onPause = [&](unsigned) {
        // Spoke of 12 o'clock: from (300, 300) to (299, 200).
        int red = CountPixels(canvas, 298, 205, 302, 215, clRed);
        (services.pauses.size() == 1 ? dialRed : gridRed).push_back(red);
    };

    f->Button1Click(f);

    EXPECT_EQ(services.pauses, (std::vector<unsigned>{1500, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000}));
    ASSERT_EQ(dialRed.size(), 1u);
    EXPECT_GT(dialRed[0], 5) << "the spoke is drawn before the first pause";
    EXPECT_EQ(gridRed.front(), 0) << "the dial is cleared before the grid";
    EXPECT_EQ(canvas.Pen.Color(), clBlack);
    EXPECT_EQ(canvas.Font.Color(), clBlue);
    EXPECT_EQ(EscapementOf(canvas.Font), 3600);
    EXPECT_EQ(canvas.Font.Height(), -21) << "the display font, only recoloured and turned";

    // The black grid: three horizontal and three vertical lines of 400 pixels, end points
    // excluded, drawn over the text of every pass.
    for (int j : {-1, 0, 1}) {
        EXPECT_EQ(canvas.Pixel(300 + 150, 300 + 200 * j), clBlack);
        EXPECT_EQ(canvas.Pixel(300 + 200 * j, 300 + 150), clBlack);
    }
    // The last pass lies in blue over the first: blue ink near the top-left grid point.
    EXPECT_GT(CountPixels(canvas, 100, 100, 200, 130, clBlue), 0);
    EXPECT_GT(CountPixels(canvas, 0, 0, 1000, 601, clRed), 0);
}

}  // namespace
