/*
 * Checks the zoom FittedZoom picks from a table of screen sizes.
 */
#include "platform/session/ScreenPlacement.h"

#include "main_form/MainForm.h"

#include <gtest/gtest.h>

namespace {

// The largest zoom in steps of 0.25 at which the shows' area, 1031 x 647 logical pixels, fits,
// from 1 to 4.
TEST(ScreenPlacement, FittedZoomIsTheLargestQuarterStepAtWhichTheShowsFit)
{
    struct Case {
        const char* name;
        int width, height;
        double zoom;
    };
    // At 1920 x 1080 the width would allow 1920 / 1031 = 1.86, the height only 1080 / 647 = 1.67,
    // so the quarter step below is 1.5.
    const Case cases[] = {
        {"1920 x 1080: the height decides", 1920, 1080, 1.5},
        {"3840 x 2160", 3840, 2160, 3.25},
        {"exactly twice the shows", 2062, 1294, 2.0},
        {"a pixel short of twice", 2061, 1294, 1.75},
        {"smaller than the shows: 1", 800, 600, 1.0},
        {"far larger: at most 4", 8000, 6000, 4.0},
        {"a portrait screen: the width decides", 1080, 1920, 1.0},
    };
    // The zooms in the table hold for this area only: another size stops the build here.
    static_assert(TForm1::kShowsAreaWidth == 1031 && TForm1::kShowsAreaHeight == 647);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenPlacement::FittedZoom(c.width, c.height, TForm1::kShowsAreaWidth, TForm1::kShowsAreaHeight),
                  c.zoom);
    }
}

}  // namespace
