#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// Measuring helpers of the benchmarks.

// Wall-clock nanoseconds per iteration of `body` over the benchmark's iterations, for ratios
// between benchmarks of one run.
template <class Body>
double NanosecondsPerIteration(benchmark::State& state, Body body)
{
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::nano>(elapsed).count() / double(state.iterations());
}

// A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:", ...); 0 when it cannot be read.
inline long ProcessStatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}
