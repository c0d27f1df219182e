#pragma once
#include <climits>
#include <cstdint>
#include <limits>
#include <type_traits>

// The one rule for arithmetic on positions, angles and sizes, at the ends of the int range as
// everywhere else. The program was made for machines whose 32-bit integers wrap: so sums,
// differences and products of positions wrap here as 32-bit two's complement. Those machines'
// truncating conversion of a fractional value gives INT_MIN when the value lies outside the
// int range or is not a number: so does TruncateToInt. For every ordinary value these are the
// plain operations.

constexpr int WrapAdd(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

constexpr int WrapSub(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

constexpr int WrapMul(int a, int b)
{
    return static_cast<int>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

constexpr int WrapNeg(int a) { return static_cast<int>(0u - static_cast<std::uint32_t>(a)); }

// Toward zero; INT_MIN outside (-2^31 - 1, 2^31) and for a value that is not a number.
//
// A float or a double is truncated as a double, which holds the range's ends exactly and
// converts without a rounding-mode switch on every machine. (The drawing code's extended
// values truncate themselves: ExtendedReal::TruncateToInt.)
//
// On x86 a plain conversion of a long double to an int switches the FPU's rounding mode there
// and back (two control word loads that stall the pipeline). So a long double is rounded to the
// nearest integer in the FPU's own mode, by adding and taking away a number whose last
// mantissa bit is worth 1, and stepped toward zero when rounding went away from it; all of it
// exact. The integer then goes through double, which holds it exactly and converts to int
// without a mode switch.
template <class Real>
constexpr int TruncateToInt(Real value)
{
    if constexpr (!std::is_same_v<Real, long double>) {
        const double d = value;
        if (!(d > -2147483649.0 && d < 2147483648.0))
            return INT_MIN;
        return static_cast<int>(d);
    } else {
        const long double v = value;
        if (!(v > -2147483649.0L && v < 2147483648.0L))
            return INT_MIN;
        if (std::is_constant_evaluated())
            return static_cast<int>(v);
        if constexpr (std::numeric_limits<long double>::digits == 64) {
            // 1.5 x 2^63: its last mantissa bit is worth 1. Without fast-math nothing folds the
            // sum and difference back to v.
            constexpr long double kRounder = 0x1.8p63L;
            long double r = (v + kRounder) - kRounder;
            if (v >= 0 ? r > v : r < v)
                r += v >= 0 ? -1.0L : 1.0L;
            return static_cast<int>(static_cast<double>(r));
        } else {
            return static_cast<int>(v);
        }
    }
}
