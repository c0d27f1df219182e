#include "glyphs/Random.h"

#include <cstdlib>
#include <ctime>

void SeedRandom() { std::srand(static_cast<unsigned>(std::time(nullptr))); }

int RandomBelow(int n)
{
    if (n == 0)
        return 0;
    return std::rand() % n;
}
