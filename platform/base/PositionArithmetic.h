#pragma once
#include <climits>
#include <cstdint>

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
template <class Real>
constexpr int TruncateToInt(Real value)
{
    const long double v = value;
    if (!(v > -2147483649.0L && v < 2147483648.0L))
        return INT_MIN;
    return static_cast<int>(v);
}
