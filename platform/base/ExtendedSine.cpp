#include "platform/base/ExtendedSine.h"

#include <cmath>

namespace {

// hi + lo, with |lo| at most half an ulp of hi.
struct DoubleDouble {
    double hi, lo;
};

DoubleDouble TwoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

DoubleDouble QuickTwoSum(double a, double b)  // |a| >= |b|
{
    const double s = a + b;
    return {s, b - (s - a)};
}

DoubleDouble TwoProduct(double a, double b)
{
    const double p = a * b;
    return {p, std::fma(a, b, -p)};
}

DoubleDouble Add(DoubleDouble a, DoubleDouble b)
{
    DoubleDouble s = TwoSum(a.hi, b.hi);
    const DoubleDouble t = TwoSum(a.lo, b.lo);
    s = QuickTwoSum(s.hi, s.lo + t.hi);
    return QuickTwoSum(s.hi, s.lo + t.lo);
}

DoubleDouble Negated(DoubleDouble a) { return {-a.hi, -a.lo}; }

DoubleDouble Multiply(DoubleDouble a, DoubleDouble b)
{
    DoubleDouble p = TwoProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return QuickTwoSum(p.hi, p.lo);
}

DoubleDouble Divide(DoubleDouble a, double b)
{
    const double q1 = a.hi / b;
    const DoubleDouble p = TwoProduct(q1, b);
    DoubleDouble r = TwoSum(a.hi, -p.hi);
    r.lo += a.lo - p.lo;
    const double q2 = (r.hi + r.lo) / b;
    return QuickTwoSum(q1, q2);
}

// pi/2 to 160 bits: 0x1.921fb54442d18p+0 + 0x1.1a62633145c07p-54 - 0x1.f1976b7ed8fbcp-110.
constexpr double kHalfPi[] = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54, -0x1.f1976b7ed8fbcp-110};
constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;

// The series' terms shrink below 2^-110 of the sum well before this many, for |r| <= pi/4.
constexpr int kTerms = 16;

ExtendedReal Rounded(DoubleDouble value)
{
    return ExtendedReal::FromDouble(value.hi) + ExtendedReal::FromDouble(value.lo);
}

}  // namespace

ExtendedSineCosine ExtendedSinCos(double radians)
{
    if (!std::isfinite(radians))
        return {ExtendedReal::FromDouble(radians), ExtendedReal::FromDouble(radians)};
    // radians = k pi/2 + r, |r| about pi/4 at most. k x kHalfPi[0] is exact as two doubles,
    // and radians less its high part is exact (the two lie within a factor of 2).
    const double k = std::nearbyint(radians * kTwoOverPi);
    const DoubleDouble high = TwoProduct(k, kHalfPi[0]);
    const DoubleDouble middle = TwoProduct(k, kHalfPi[1]);
    DoubleDouble r = TwoSum(radians - high.hi, -high.lo);
    r = Add(r, Negated(middle));
    r = Add(r, DoubleDouble{-k * kHalfPi[2], 0.0});

    // sin r = r - r^3/3! + r^5/5! - ...; cos r = 1 - r^2/2! + r^4/4! - ...
    const DoubleDouble r2 = Multiply(r, r);
    DoubleDouble sine = r, cosine = {1.0, 0.0};
    DoubleDouble sineTerm = r, cosineTerm = {1.0, 0.0};
    for (int n = 1; n <= kTerms; ++n) {
        cosineTerm = Negated(Divide(Multiply(cosineTerm, r2), double((2 * n - 1) * (2 * n))));
        sineTerm = Negated(Divide(Multiply(sineTerm, r2), double((2 * n) * (2 * n + 1))));
        cosine = Add(cosine, cosineTerm);
        sine = Add(sine, sineTerm);
    }

    // The quarter turns: k mod 4, for negative k too.
    switch (static_cast<int>(std::fmod(k, 4.0) + 4.0) % 4) {
    case 0: return {Rounded(sine), Rounded(cosine)};
    case 1: return {Rounded(cosine), Rounded(Negated(sine))};
    case 2: return {Rounded(Negated(sine)), Rounded(Negated(cosine))};
    default: return {Rounded(Negated(cosine)), Rounded(sine)};
    }
}
