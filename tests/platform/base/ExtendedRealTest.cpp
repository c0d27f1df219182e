// The x87 extended arithmetic done with integers: the same bits as the x87 unit, on any machine.
#include "platform/base/ExtendedReal.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace {

using X = ExtendedReal;

// Every double fits the 64-bit significand exactly, so this conversion adds no rounding of its own
// to the cases.
X D(double v) { return X::FromDouble(v); }

// The value is significand x 2^exponent, with the sign kept apart so that -0 can be told from +0.
struct Bits {
    bool negative;
    std::uint64_t significand;
    int exponent;  // of the significand's last bit
};

// Comparing the three parts keeps all 64 bits in view; going through double would round away the
// low bits these tests are about.
void ExpectBits(const X& value, Bits expected, const char* what)
{
    EXPECT_EQ(value.Negative(), expected.negative) << what;
    EXPECT_EQ(value.Significand(), expected.significand) << what;
    EXPECT_EQ(value.Exponent(), expected.exponent) << what;
}

// A nonzero result is expected with its top bit set, so this is the significand of every power of
// two.
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

// Each rounding rule at the 64th bit, with results worked out by hand (1 is 2^63 x 2^-63).
TEST(ExtendedReal, RoundsSumsAndProductsToNearestTiesToEvenAt64Bits)
{
    // From 1 upwards the last place is worth 2^-63, so adding 2^-64 is exactly a tie. Just below 1
    // it is worth 2^-64, which moves the tie to 2^-65. Where a case needs more than a double's 53
    // bits, the operand is built from integers: INT64_MAX + 2 is 2^63 + 1, and times 2^-127 it
    // gives 2^-64 + 2^-127.
    const struct {
        const char* what;
        X value;
        Bits bits;
    } cases[] = {
        {"1 + 2^-64: a tie, kept at the even 1", D(1.0) + D(0x1p-64), {false, kTop, -63}},
        {"1 + 1.5 x 2^-64: above the tie, up", D(1.0) + D(0x1.8p-64), {false, kTop + 1, -63}},
        {"(1 + 2^-63) + 2^-64: a tie at an odd significand, up to even", (D(1.0) + D(0x1p-63)) + D(0x1p-64), {false, kTop + 2, -63}},
        {"1 - 2^-65: a tie below 1, kept at the even 1", D(1.0) - D(0x1p-65), {false, kTop, -63}},
        {"1 - just over 2^-65: down to the largest below 1", D(1.0) - D(0x1.0000000000001p-65), {false, ~std::uint64_t{0}, -64}},
        {"1 - 2^-200: what lies far below still counts, and rounds back to 1", D(1.0) - D(0x1p-200), {false, kTop, -63}},
        {"2^-200 - 1: the same, negative", D(0x1p-200) - D(1.0), {true, kTop, -63}},
        {"1 + (2^-64 + 2^-127): a bit below the sum's last kept place still breaks the tie",
         D(1.0) + (X::FromInt(INT64_MAX) + X::FromInt(2)) * D(0x1p-127), {false, kTop + 1, -63}},
        {"(2^32 + 1)^2 = 2^64 + 2^33 + 1: a tie, down to even", X::FromInt((std::int64_t{1} << 32) + 1) * X::FromInt((std::int64_t{1} << 32) + 1),
         {false, kTop + (std::uint64_t{1} << 32), 1}},
        {"(2^32 + 3)(2^32 + 1) = 2^64 + 2^34 + 3: a tie at an odd significand, up", X::FromInt((std::int64_t{1} << 32) + 3) * X::FromInt((std::int64_t{1} << 32) + 1),
         {false, kTop + (std::uint64_t{1} << 33) + 2, 1}},
        {"(2^33 + 3)(2^32 + 1) = 2^65 + 2^34 + 2^32 + 3: above the tie, up", X::FromInt((std::int64_t{1} << 33) + 3) * X::FromInt((std::int64_t{1} << 32) + 1),
         {false, kTop + (std::uint64_t{1} << 32) + (std::uint64_t{1} << 30) + 1, 2}},
        {"all ones + 1 carries into a new top bit", X::FromInt(INT64_MAX) + X::FromInt(1), {false, kTop, 0}},
        {"x - x is +0", D(-3.0) - D(-3.0), {false, 0, 0}},
        {"-0 + -0 is -0", D(-0.0) + D(-0.0), {true, 0, 0}},
        {"a product's sign", D(-0.5) * X::FromInt(3), {true, 0xC000000000000000, -63}},
        {"1/180 as the compiler folds 1.0L / 180.0L", X::FromQuotient(1, 180), {false, 0xB60B60B60B60B60B, -71}},
        {"-2/3", X::FromQuotient(-2, 3), {true, 0xAAAAAAAAAAAAAAAB, -64}},
        {"INT64_MIN", X::FromInt(INT64_MIN), {true, kTop, 0}},
        {"the smallest double", D(0x1p-1074), {false, kTop, -1137}},
    };
    for (const auto& c : cases)
        ExpectBits(c.value, c.bits, c.what);
}

TEST(ExtendedReal, TruncatesAndFloorsAtTheEndsOfTheRanges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // The range is judged after the fraction is dropped: 2147483647.9 still gives INT_MAX, while
    // 2147483648.0 does not fit and gives INT_MIN. NaN, infinities and values out of range all
    // give the smallest integer, which is also a proper result, so a caller cannot tell the two
    // apart. Truncation goes toward zero and Floor downward, so -1e-300 gives 0 and -1.
    const struct {
        X value;
        int truncated;
        std::int64_t floored;
    } cases[] = {
        {D(0.0), 0, 0},
        {D(-0.0), 0, 0},
        {D(2.5), 2, 2},
        {D(-2.5), -2, -3},
        {D(-3.0), -3, -3},
        {D(1e-300), 0, 0},
        {D(-1e-300), 0, -1},
        {D(1.0) - D(0x1p-64), 0, 0},  // the largest value below 1
        {D(2147483647.9), INT_MAX, 2147483647},
        {D(-2147483648.9), INT_MIN, -2147483649},
        {D(2147483648.0), INT_MIN, 2147483648},
        {D(-2147483649.0), INT_MIN, -2147483649},
        {X::FromInt(INT64_MAX), INT_MIN, INT64_MAX},
        {X::FromInt(INT64_MIN), INT_MIN, INT64_MIN},
        {D(0x1p63), INT_MIN, INT64_MIN},
        {D(1e30), INT_MIN, INT64_MIN},
        {D(-1e30), INT_MIN, INT64_MIN},
        {D(nan), INT_MIN, INT64_MIN},
        {D(inf), INT_MIN, INT64_MIN},
        {D(nan) * D(0.0), INT_MIN, INT64_MIN},
    };
    for (const auto& c : cases) {
        // The double in the message is only a hint: the largest value below 1 prints as 1.
        EXPECT_EQ(c.value.TruncateToInt(), c.truncated) << c.value.ToDouble();
        EXPECT_EQ(c.value.Floor(), c.floored) << c.value.ToDouble();
    }
    // Doubles just below 1 are 2^-53 apart. Taking 1.5 x 2^-54 from 1 goes three quarters of such
    // a step down, so the nearer double is 1 - 2^-53.
    EXPECT_EQ((D(1.0) - D(0x1.8p-54)).ToDouble(), 1.0 - 0x1p-53) << "to double: the nearer one";
    EXPECT_EQ((D(1.0) + D(0x1p-53)).ToDouble(), 1.0) << "to double: a tie, to even";
    // 0x1.008p-53 is 2^-53 + 2^-62. The small part fits the 64-bit significand and is what lifts
    // the sum above the tie.
    EXPECT_EQ((D(1.0) + D(0x1.008p-53)).ToDouble(), 1.0 + 0x1p-52) << "to double: above the tie";
    EXPECT_TRUE(std::isnan(D(nan).ToDouble()));
    // The sign bit is read directly because -0.0 == 0.0 is true and would hide a lost sign.
    EXPECT_TRUE(std::signbit(D(-0.0).ToDouble()));
}

// Where the machine's long double is the x87 format (amd64), every operation gives the x87
// unit's own bits: sums and products of ints, floats and doubles of every size, as the drawing
// code forms them, and their truncations.
TEST(ExtendedReal, GivesTheX87UnitsBits)
{
    if (std::numeric_limits<long double>::digits != 64)
        GTEST_SKIP() << "this machine's long double is not the x87 format";
    auto same = [](const X& x, long double native) {
        // Only being a NaN is compared, not its sign or payload.
        if (std::isnan(native))
            return x.IsNan();
        // Zero is handled apart, since it has no leading bit from which the exponent formula below
        // could be checked.
        if (native == 0)
            return x.Significand() == 0 && x.Negative() == std::signbit(native);
        std::uint64_t significand;
        // The x87 format stores all 64 significand bits, the leading one included, in its first
        // eight bytes, so they can be copied out as they are.
        std::memcpy(&significand, &native, sizeof significand);
        int exponent;
        std::frexp(native, &exponent);
        // frexp gives a fraction from 0.5 up to 1, and the significand is that fraction times
        // 2^64, hence the 64 taken off. For 1.0 it returns 0.5 and exponent 1, and 1 - 64 = -63
        // matches the hand-worked cases.
        return x.Negative() == std::signbit(native) && x.Significand() == significand && x.Exponent() == exponent - 64;
    };
    // With a fixed seed and the engine's raw output, a failure comes back with the same operands
    // on the next run.
    std::mt19937_64 random(20240601);
    auto anyInt = [&] {
        // The width is drawn first so that small numbers come up as often as large ones: 8 bits
        // gives -128 to 127, and 32 bits the full range of int32.
        const int bits = 1 + int(random() % 32);
        return std::int32_t(std::int64_t(random() >> (64 - bits)) - (std::int64_t{1} << (bits - 1)));
    };
    auto anyFloat = [&] {
        // The random right shift varies how many significant bits the float has, and ldexp then
        // scales it by 2^-40 to 2^39.
        const float mantissa = float(std::int32_t(random()) >> int(random() % 31)) / float(1 << 30);
        return std::ldexp(mantissa, int(random() % 80) - 40);
    };
    auto anyDouble = [&] { return std::ldexp(double(std::int64_t(random())) / 0x1p63, int(random() % 200) - 100); };
    for (int i = 0; i < 200000; ++i) {
        const std::int32_t x = anyInt(), u = anyInt(), v = anyInt();
        const float c = anyFloat(), s = anyFloat();
        const double d = anyDouble(), e = anyDouble();
        // The casts make every step happen in long double; a plain int times float would be
        // rounded to float first. Both versions must keep the same grouping, since each operation
        // rounds and another order could give other bits.
        const long double turned = (static_cast<long double>(x) + static_cast<long double>(u) * c) + static_cast<long double>(v) * s;
        const X turnedX = (X::FromInt(x) + X::FromInt(u) * D(c)) + X::FromInt(v) * D(s);
        ASSERT_TRUE(same(turnedX, turned)) << x << " + " << u << " * " << c << " + " << v << " * " << s;
        // Converting an out-of-range value to int is undefined in C++, so the range is tested
        // first. Values between -2147483649 and -2147483648 truncate to INT_MIN anyway, so the
        // fallback is right for them too.
        const int truncated = std::fabs(turned) < 2147483648.0L ? static_cast<int>(turned) : INT_MIN;
        ASSERT_EQ(turnedX.TruncateToInt(), turned > -2147483649.0L ? truncated : INT_MIN) << double(turned);
        const long double product = static_cast<long double>(d) * e - static_cast<long double>(x) * d;
        ASSERT_TRUE(same(D(d) * D(e) - X::FromInt(x) * D(d), product)) << d << " " << e << " " << x;
        const long double scaled = static_cast<long double>(x) * d;
        // The bound keeps the native conversion to int64 defined; the product can reach about
        // 2^130.
        if (std::fabs(scaled) < 0x1p62L) {
            ASSERT_EQ((X::FromInt(x) * D(d)).Floor(), std::int64_t(std::floor(scaled))) << x << " * " << d;
        }
        ASSERT_EQ((X::FromInt(x) * D(d)).ToDouble(), static_cast<double>(scaled)) << x << " * " << d;
    }
    EXPECT_TRUE(same(X::FromQuotient(1, 180), 1.0L / 180.0L));
}

}  // namespace
