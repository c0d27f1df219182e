/*
 * Draws numbers from std::rand or a source put in its place, and seeds std::rand from a fixed seed
 * or the clock.
 */
#include "glyphs/Random.h"

#include <cstdlib>
#include <ctime>

namespace {
std::function<int()>& TestSource()
{
    static std::function<int()> source;
    return source;
}

std::optional<unsigned>& FixedSeed()
{
    static std::optional<unsigned> seed;
    return seed;
}
}  // namespace

void SetRandomSourceForTesting(std::function<int()> next) { TestSource() = std::move(next); }

void SetFixedSeed(std::optional<unsigned> seed) { FixedSeed() = seed; }

// The old seed is saved before the body replaces it, so nested scopes unwind in order.
FixedSeedScope::FixedSeedScope(std::optional<unsigned> seed) : previous_(FixedSeed()) { FixedSeed() = seed; }

FixedSeedScope::~FixedSeedScope() { FixedSeed() = previous_; }

void SeedRandom() { std::srand(FixedSeed() ? *FixedSeed() : static_cast<unsigned>(std::time(nullptr))); }

int RandomBelow(int n)
{
    if (n == 0)
        return 0;
    // A negative value from a test source gives a negative remainder.
    const int value = TestSource() ? TestSource()() : std::rand();
    return value % n;
}
