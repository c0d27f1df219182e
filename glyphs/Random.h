#pragma once
#include <functional>

// Seeds the C library's generator with the calendar time in seconds.
void SeedRandom();

// 0 for n = 0 without drawing a value; otherwise the next value of the C library's
// generator modulo n (0 to n - 1 for a positive n).
int RandomBelow(int n);

// Tests only: draws from `next` instead of the C library's generator (an empty function puts
// the C library's generator back).
void SetRandomSourceForTesting(std::function<int()> next);
