#pragma once
#include <functional>
#include <optional>

// Seeds the C library's generator with the calendar time in seconds, or with the fixed seed
// when one is set.
void SeedRandom();

// A recording that must come out the same every time seeds with this instead of the calendar
// time (nullopt: the calendar time again).
void SetFixedSeed(std::optional<unsigned> seed);

// Puts `seed` in effect as the fixed seed for as long as it lives, then the one before it.
class FixedSeedScope {
public:
    explicit FixedSeedScope(std::optional<unsigned> seed);
    ~FixedSeedScope();
    FixedSeedScope(const FixedSeedScope&) = delete;
    FixedSeedScope& operator=(const FixedSeedScope&) = delete;

private:
    std::optional<unsigned> previous_;
};

// 0 for n = 0 without drawing a value; otherwise the next value of the C library's
// generator modulo n (0 to n - 1 for a positive n).
int RandomBelow(int n);

// Tests only: draws from `next` instead of the C library's generator (an empty function puts
// the C library's generator back).
void SetRandomSourceForTesting(std::function<int()> next);
