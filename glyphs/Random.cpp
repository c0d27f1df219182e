#include "glyphs/Random.h"

#include <cstdlib>
#include <ctime>

namespace {
std::function<int()>& TestSource()
{
    static std::function<int()> source;
    return source;
}
}  // namespace

void SetRandomSourceForTesting(std::function<int()> next) { TestSource() = std::move(next); }

void SeedRandom() { std::srand(static_cast<unsigned>(std::time(nullptr))); }

int RandomBelow(int n)
{
    if (n == 0)
        return 0;
    const int value = TestSource() ? TestSource()() : std::rand();
    return value % n;
}
