// Sines and cosines rounded to the x87 extended format, the same bits on every machine.
#include "platform/base/ExtendedSine.h"
#include "text/Degrees.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace {

struct Bits {
    bool negative;
    std::uint64_t significand;
    int exponent;  // of the significand's last bit
};

void ExpectBits(const ExtendedReal& value, Bits expected, const char* what, int angle)
{
    EXPECT_EQ(value.Negative(), expected.negative) << what << " of " << angle;
    EXPECT_EQ(value.Significand(), expected.significand) << what << " of " << angle;
    EXPECT_EQ(value.Exponent(), expected.exponent) << what << " of " << angle;
}

// The clock's twelve angles, as DegreesToRadians gives them, and their sine and cosine
// correctly rounded to 64 bits (worked out to 400 bits elsewhere). Where the constant below pi
// leaves a sine or cosine just inside +-1 (90, 180, 270, 360 degrees), it stays there: a double
// would round it to +-1 and move a dial point by a pixel. The sines and cosines near 0 are those
// of the constant's shortfall.
TEST(ExtendedSine, TheDialsAnglesCorrectlyRounded)
{
    const struct {
        int degrees;
        Bits sine, cosine;
    } cases[] = {
        {30, {false, 0xFFFFFFFF44CC741F, -65}, {false, 0xDDB3D742F86FA9AF, -64}},
        {60, {false, 0xDDB3D7425650A77A, -64}, {false, 0x80000000BB338BE0, -64}},
        {90, {false, 0xFFFFFFFFFFFFFFFF, -64}, {false, 0xA21F0234C4C6628B, -95}},
        {120, {false, 0xDDB3D7439A8EABE3, -64}, {true, 0xFFFFFFFD1331D07C, -65}},
        {150, {false, 0x80000001D400DDB0, -64}, {true, 0xDDB3D741B431A544, -64}},
        {180, {false, 0xA21F0234C4C6628B, -94}, {true, 0xFFFFFFFFFFFFFFFD, -64}},
        {210, {true, 0xFFFFFFFAE1972CD8, -65}, {true, 0xDDB3D7443CADAE15, -64}},
        {240, {true, 0xDDB3D7411212A30C, -64}, {true, 0x80000002ECCE2F7F, -64}},
        {270, {true, 0xFFFFFFFFFFFFFFF9, -64}, {true, 0xF32E834F272993CF, -94}},
        {300, {true, 0xDDB3D744DECCB046, -64}, {false, 0xFFFFFFF8AFFC8932, -65}},
        {330, {true, 0x80000004059B814E, -64}, {false, 0xDDB3D7406FF3A0D3, -64}},
        {360, {true, 0xA21F0234C4C66289, -93}, {false, 0xFFFFFFFFFFFFFFF3, -64}},
    };
    for (const auto& c : cases) {
        const ExtendedSineCosine turn = ExtendedSinCos(DegreesToRadians(c.degrees));
        ExpectBits(turn.sine, c.sine, "sine", c.degrees);
        ExpectBits(turn.cosine, c.cosine, "cosine", c.degrees);
    }
}

// Far from zero the angle less its quarter turns keeps its bits (pi/2 is held to 160 bits):
// the sine of pi's double is the double's shortfall from pi, and a million turns of it
// (2^21 pi's double) is as near to a whole turn. Worked out to 400 bits elsewhere.
TEST(ExtendedSine, FarAnglesZeroAndNonNumbers)
{
    const struct {
        double radians;
        Bits sine, cosine;
    } cases[] = {
        {0x1.921fb54442d18p+1, {false, 0x8D313198A2E03707, -116}, {true, 0x8000000000000000, -63}},
        {0x1.921fb54442d18p+22, {true, 0x8D313198A2E03707, -95}, {false, 0xFFFFFFFFFFFFFFFF, -64}},
        {1e6, {true, 0xB332592B46C33A4D, -65}, {false, 0xEFCEFCC836996357, -64}},
        {-7e5, {true, 0xFDA25E3412951855, -66}, {true, 0xF805DC269703990F, -64}},
    };
    for (const auto& c : cases) {
        const ExtendedSineCosine turn = ExtendedSinCos(c.radians);
        ExpectBits(turn.sine, c.sine, "sine", int(c.radians));
        ExpectBits(turn.cosine, c.cosine, "cosine", int(c.radians));
    }
    const ExtendedSineCosine zero = ExtendedSinCos(0.0);
    EXPECT_EQ(zero.sine.Significand(), 0u);
    EXPECT_EQ(zero.cosine.ToDouble(), 1.0);
    EXPECT_TRUE(ExtendedSinCos(NAN).sine.IsNan());
    EXPECT_TRUE(ExtendedSinCos(INFINITY).cosine.IsNan());
}

}  // namespace
