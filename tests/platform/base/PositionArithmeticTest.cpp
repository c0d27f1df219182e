#include "platform/base/PositionArithmetic.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// Truncation toward zero, exact for every long double in the int range whatever the FPU's
// rounding mode, and INT_MIN outside it.
TEST(TruncateToInt, TowardZeroInRangeWhateverTheRoundingModeAndIntMinOutside)
{
    struct Case {
        long double value;
        int truncated;
    };
    const long double below3 = std::nextafter(3.0L, 0.0L);  // the long double just under 3
    const Case cases[] = {
        {0.0L, 0},
        {0.5L, 0},
        {-0.5L, 0},
        {2.5L, 2},
        {3.5L, 3},
        {-3.5L, -3},
        {below3, 2},
        {-below3, -2},
        {7.0L, 7},
        {-7.0L, -7},
        {2147483647.9L, INT_MAX},
        {-2147483648.9L, INT_MIN},
        {2147483648.0L, INT_MIN},
        {-2147483649.0L, INT_MIN},
        {1e30L, INT_MIN},
        {std::numeric_limits<long double>::quiet_NaN(), INT_MIN},
        {std::numeric_limits<long double>::infinity(), INT_MIN},
    };
    const int original = std::fegetround();
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        for (const Case& c : cases)
            EXPECT_EQ(TruncateToInt(c.value), c.truncated) << double(c.value) << " in rounding mode " << mode;
        // A sweep across fractions near and at integers, against the C library's truncation.
        for (int k = -4000; k <= 4000; ++k) {
            const long double base = static_cast<long double>(k) / 8.0L;
            for (long double v : {base, std::nextafter(base, 1e9L), std::nextafter(base, -1e9L)})
                ASSERT_EQ(TruncateToInt(v), static_cast<int>(std::truncl(v))) << double(v) << " in rounding mode " << mode;
        }
    }
    std::fesetround(original);
    // Floats and doubles widen exactly first.
    EXPECT_EQ(TruncateToInt(-69.99999f), -69);
    EXPECT_EQ(TruncateToInt(1e10), INT_MIN);
    static_assert(TruncateToInt(-2.75) == -2, "also at compile time");
}

}  // namespace
