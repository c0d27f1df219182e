// A snapshot's copy of the window on the GUI thread, at 1080p and at 4K (zoom 2), against the
// cheapest copy of as many bytes in the same run (memcpy), and against a 60 Hz refresh: the
// copy is all a snapshot takes from the shows; the encoding (encode_ms) runs on another
// thread.
#include "main_form/MainForm.h"
#include "platform/base/DisplayRefresh.h"
#include "platform/forms/FormSnapshot.h"

#include "bench/Measures.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

void BM_SnapshotCopy(benchmark::State& state)
{
    const double zoom = double(state.range(0));
    Form1->SetClientSize(1920, 1080);
    Form1->SetZoom(zoom);
    const double copyNs = NanosecondsPerIteration(state, [] { benchmark::DoNotOptimize(CopyClientArea(*Form1)); });
    const PixelCopy copy = CopyClientArea(*Form1);

    // The bound: one memcpy of the same pixels.
    std::vector<std::uint32_t> target(copy.pixels.size());
    using Clock = std::chrono::steady_clock;
    constexpr int kCopies = 20;
    const auto start = Clock::now();
    for (int i = 0; i < kCopies; ++i) {
        std::memcpy(target.data(), copy.pixels.data(), copy.pixels.size() * sizeof(std::uint32_t));
        benchmark::ClobberMemory();
    }
    const double memcpyNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kCopies;
    const auto encodeStart = Clock::now();
    benchmark::DoNotOptimize(SnapshotPng(copy, 480));
    const double encodeNs = std::chrono::duration<double, std::nano>(Clock::now() - encodeStart).count();

    state.counters["pixels_wide"] = copy.width;
    state.counters["copy_ms"] = copyNs / 1e6;
    state.counters["copy_vs_memcpy"] = copyNs / memcpyNs;
    state.counters["copy_vs_refresh"] = copyNs / 1e6 / kRefreshMs;
    state.counters["encode_ms"] = encodeNs / 1e6;
    Form1->SetZoom(1.0);
    Form1->SetClientSize(1000, 700);
}
BENCHMARK(BM_SnapshotCopy)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
