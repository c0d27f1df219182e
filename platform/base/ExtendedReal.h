#pragma once
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

// A real number with the precision of the x87 extended format, computed the same way on every
// machine.
//
// Where text lands was made with x87 extended arithmetic: a 64-bit significand, and every sum,
// difference and product rounded to the nearest value, ties to the even significand. A
// `long double` is that format only on x86; on arm64 it is a 113-bit format done in software,
// which rounds elsewhere and is slow. An ExtendedReal holds sign x significand x 2^exponent with
// a 64-bit significand whose top bit is set (zero has a zero significand), and rounds each
// operation exactly as the x87 unit does, with integer arithmetic only, so amd64 and arm64 get
// the same bits. The exponent is an int: the values the drawing code forms (positions, sines,
// radians) never come near the ends of the x87 range, so there is no overflow and no
// subnormal. A value made from a double that is not finite is not a number, and stays one.
class ExtendedReal {
public:
    constexpr ExtendedReal() = default;

    static constexpr ExtendedReal FromInt(std::int64_t value)
    {
        ExtendedReal r;
        if (value == 0)
            return r;
        r.negative_ = value < 0;
        const std::uint64_t magnitude = r.negative_ ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
        const int shift = std::countl_zero(magnitude);
        r.significand_ = magnitude << shift;
        r.exponent_ = -shift;
        return r;
    }

    // Exact: every double (a float too) is an ExtendedReal.
    static constexpr ExtendedReal FromDouble(double value)
    {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
        const int biased = static_cast<int>((bits >> 52) & 0x7ff);
        const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
        ExtendedReal r;
        r.negative_ = (bits >> 63) != 0;
        if (biased == 0x7ff) {
            r.nan_ = true;
            return r;
        }
        if (biased == 0 && fraction == 0)
            return r;
        const std::uint64_t magnitude = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
        const int exponent = biased == 0 ? -1074 : biased - 1075;
        const int shift = std::countl_zero(magnitude);
        r.significand_ = magnitude << shift;
        r.exponent_ = exponent - shift;
        return r;
    }

    // numerator / denominator rounded to 64 bits, as the compiler folds a constant such as
    // 1.0L / 180.0L for x87.
    static constexpr ExtendedReal FromQuotient(std::int32_t numerator, std::int32_t denominator)
    {
        if (numerator == 0 || denominator == 0)
            return ExtendedReal();
        const bool negative = (numerator < 0) != (denominator < 0);
        const Wide n = Magnitude(numerator), d = Magnitude(denominator);
        // numerator x 2^k / denominator has 65 or 66 bits; two more quotient bits and a sticky
        // bit for the remainder round it as the exact quotient would.
        const int k = 65 + std::countl_zero(static_cast<std::uint64_t>(n)) - std::countl_zero(static_cast<std::uint64_t>(d));
        const Wide scaled = n << k;
        const Wide quotient = scaled / d, remainder = scaled % d;
        const Wide extended = (quotient << 2) | ((remainder << 2) / d) | Wide((remainder << 2) % d != 0);
        return Rounded(extended, -k - 2, negative);
    }

    bool IsNan() const { return nan_; }

    friend constexpr ExtendedReal operator*(ExtendedReal a, ExtendedReal b)
    {
        if (a.nan_ || b.nan_)
            return Nan();
        const bool negative = a.negative_ != b.negative_;
        if (a.significand_ == 0 || b.significand_ == 0) {
            ExtendedReal zero;
            zero.negative_ = negative;
            return zero;
        }
        return Rounded(Wide(a.significand_) * b.significand_, a.exponent_ + b.exponent_, negative);
    }

    friend constexpr ExtendedReal operator+(ExtendedReal a, ExtendedReal b)
    {
        if (a.nan_ || b.nan_)
            return Nan();
        if (a.significand_ == 0) {
            if (b.significand_ == 0)
                b.negative_ = a.negative_ && b.negative_;  // -0 only for -0 + -0
            return b;
        }
        if (b.significand_ == 0)
            return a;
        if (a.exponent_ < b.exponent_ || (a.exponent_ == b.exponent_ && a.significand_ < b.significand_))
            std::swap(a, b);
        // a's significand fills bits 125..62, leaving a bit for the carry of a sum and 62 bits
        // below its last one. What b loses past bit 0 (only when it lies over 62 places lower)
        // is kept as a sticky 1 in bit 0: that many bits below the rounding place decide it
        // as the exact value would.
        const int gap = a.exponent_ - b.exponent_;
        const Wide wideA = Wide(a.significand_) << 62;
        const Wide placedB = Wide(b.significand_) << 62;
        Wide wideB = 1;
        if (gap < 126) {
            wideB = placedB >> gap;
            if ((wideB << gap) != placedB)
                wideB |= 1;
        }
        const Wide sum = a.negative_ == b.negative_ ? wideA + wideB : wideA - wideB;
        if (sum == 0)
            return ExtendedReal();  // x - x is +0 when rounding to nearest
        return Rounded(sum, a.exponent_ - 62, a.negative_);
    }

    friend constexpr ExtendedReal operator-(ExtendedReal a, ExtendedReal b)
    {
        b.negative_ = !b.negative_;
        return a + b;
    }

    // To nearest, ties to even, as storing an x87 register to a double does; every value the
    // drawing code converts lies in double's normal range.
    double ToDouble() const
    {
        if (nan_)
            return std::numeric_limits<double>::quiet_NaN();
        if (significand_ == 0)
            return negative_ ? -0.0 : 0.0;
        std::uint64_t kept = significand_ >> 11;
        const std::uint64_t rest = significand_ & 0x7ff;
        int exponent = exponent_ + 11;
        if (rest > 0x400 || (rest == 0x400 && (kept & 1)))
            ++kept;
        if (kept == std::uint64_t{1} << 53) {
            kept >>= 1;
            ++exponent;
        }
        const double magnitude = std::ldexp(static_cast<double>(kept), exponent);
        return negative_ ? -magnitude : magnitude;
    }

    // Toward zero; INT_MIN when the value lies outside (-2^31 - 1, 2^31) or is not a number,
    // as the program's TruncateToInt.
    constexpr int TruncateToInt() const
    {
        if (nan_)
            return INT_MIN;
        if (significand_ == 0)
            return 0;
        if (exponent_ >= 0)
            return INT_MIN;  // at least 2^63 in magnitude
        const std::uint64_t whole = WholePart();
        if (!negative_)
            return whole <= std::uint64_t{INT_MAX} ? static_cast<int>(whole) : INT_MIN;
        return whole <= std::uint64_t{1} << 31 ? static_cast<int>(0 - whole) : INT_MIN;
    }

    // The greatest integer not above the value; INT64_MIN (the x87 unit's "integer indefinite")
    // when that lies outside the int64 range or the value is not a number.
    constexpr std::int64_t Floor() const
    {
        if (nan_)
            return INT64_MIN;
        if (significand_ == 0)
            return 0;
        if (exponent_ >= 0)
            return INT64_MIN;  // at least 2^63 in magnitude: outside, or -2^63 itself
        const std::uint64_t whole = WholePart();
        if (!negative_)
            return static_cast<std::int64_t>(whole);
        const bool fraction = exponent_ <= -64 || (significand_ << (64 + exponent_)) != 0;
        return static_cast<std::int64_t>(0 - (whole + (fraction ? 1 : 0)));
    }

    friend constexpr bool SameBits(const ExtendedReal& a, const ExtendedReal& b)
    {
        return a.nan_ == b.nan_ && (a.nan_ || (a.significand_ == b.significand_ && a.negative_ == b.negative_ &&
                                                (a.significand_ == 0 || a.exponent_ == b.exponent_)));
    }

    // The parts, as an x87 register holds them: sign, the 64-bit significand with its top bit,
    // and the power of two of its last bit.
    constexpr bool Negative() const { return negative_; }
    constexpr std::uint64_t Significand() const { return significand_; }
    constexpr int Exponent() const { return exponent_; }

private:
    using Wide = unsigned __int128;
    static constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;

    static constexpr Wide Magnitude(std::int32_t value)
    {
        return value < 0 ? Wide(0 - static_cast<std::uint64_t>(std::int64_t{value})) : Wide(static_cast<std::uint64_t>(value));
    }

    static constexpr ExtendedReal Nan()
    {
        ExtendedReal r;
        r.nan_ = true;
        return r;
    }

    // magnitude x 2^exponent, magnitude not zero, rounded to a 64-bit significand.
    static constexpr ExtendedReal Rounded(Wide magnitude, int exponent, bool negative)
    {
        const std::uint64_t high = static_cast<std::uint64_t>(magnitude >> 64);
        const int bits = high != 0 ? 128 - std::countl_zero(high) : 64 - std::countl_zero(static_cast<std::uint64_t>(magnitude));
        ExtendedReal r;
        r.negative_ = negative;
        if (bits <= 64) {
            r.significand_ = static_cast<std::uint64_t>(magnitude) << (64 - bits);
            r.exponent_ = exponent - (64 - bits);
            return r;
        }
        int shift = bits - 64;
        std::uint64_t kept = static_cast<std::uint64_t>(magnitude >> shift);
        const Wide rest = magnitude & ((Wide(1) << shift) - 1);
        const Wide half = Wide(1) << (shift - 1);
        if (rest > half || (rest == half && (kept & 1))) {
            if (++kept == 0) {
                kept = kTopBit;
                ++shift;
            }
        }
        r.significand_ = kept;
        r.exponent_ = exponent + shift;
        return r;
    }

    // The integer part of the magnitude of a value below 2^63 in magnitude (exponent below 0).
    constexpr std::uint64_t WholePart() const
    {
        if (significand_ == 0 || exponent_ <= -64)
            return 0;
        return significand_ >> -exponent_;
    }

    std::uint64_t significand_ = 0;
    int exponent_ = 0;
    bool negative_ = false;
    bool nan_ = false;
};
