#pragma once
#include <benchmark/benchmark.h>

#include <chrono>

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
