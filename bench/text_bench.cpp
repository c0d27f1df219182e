// Rotated text and banner frames against a plain text output measured in the same run.
// Run: QT_QPA_PLATFORM=offscreen build/bench/booth_bench
#include "glyphs/Banner.h"
#include "main_form/MainForm.h"
#include "platform/runtime/Application.h"
#include "text/TextOutRotated.h"

#include "bench/Measures.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

const char kElectric[] = "\xb9\x71";  // 電

struct DisplayCanvas {
    DisplayCanvas() : image(300, 300, QImage::Format_RGB32), canvas(&image)
    {
        image.fill(Qt::white);
        canvas.Font.SetCharset(CHINESEBIG5_CHARSET);
        canvas.Font.SetHeight(-21);
        canvas.Font.SetName("\xa5\xfe\xaf\x75\xc3\x43\xc5\xe9");  // 全真顏體
        canvas.Font.SetColor(clRed);
    }
    QImage image;
    TCanvas canvas;
};

// Nanoseconds per plain output, measured first and used as the baseline of the ratios below.
double plainTextOutNs = 0;

// The baseline: one upright glyph.
void BM_PlainTextOut(benchmark::State& state)
{
    DisplayCanvas d;
    plainTextOutNs = NanosecondsPerIteration(state, [&] { d.canvas.TextOut(140, 140, kElectric); });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainTextOut);

// One glyph turned by a new angle each call, as a banner frame draws them; the ratio is its
// cost against the plain output, and the resident memory must not grow with the calls.
void BM_TextOutRotated(benchmark::State& state)
{
    DisplayCanvas d;
    // Warm the caches before measuring memory.
    for (int i = 0; i < 1000; ++i)
        TextOutRotated(&d.canvas, 150, 150, kElectric, 5, i, 0, 0);
    const long before = ProcessStatusKiB("VmRSS:");
    int angle = 0;
    const double ns = NanosecondsPerIteration(state, [&] { TextOutRotated(&d.canvas, 150, 150, kElectric, 5, angle++ % 360, 0, 0); });
    const long after = ProcessStatusKiB("VmRSS:");
    state.counters["vs_plain_textout"] = plainTextOutNs > 0 ? ns / plainTextOutNs : 0.0;
    state.counters["rss_growth_ratio"] = before > 0 ? double(after) / double(before) : 0.0;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextOutRotated)->Iterations(1000000);

// One banner cell (37 frames) of 電 at scale 0.66; frame_per_refresh is the time to compose
// and copy one frame as a fraction of a 60 Hz refresh (below 1: every frame can be shown).
void BM_BannerCell(benchmark::State& state)
{
    Banner banner;
    banner.SetText(kElectric);
    banner.Capture(Form1->Canvas(), 0, 0);
    const double ns = NanosecondsPerIteration(state, [&] { banner.DrawSpinning(Form1->Canvas(), 0, 0, 0.66f, kElectric); });
    const double frameNs = ns / 37.0;
    state.counters["points"] = banner.Count;
    state.counters["frame_per_refresh"] = frameNs / (1e9 / 60.0);
    state.counters["frame_vs_plain_textout"] = plainTextOutNs > 0 ? frameNs / plainTextOutNs : 0.0;
}
BENCHMARK(BM_BannerCell)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    TApplication application(argv[0]);
    Application->Initialize();
    Application->CreateForm(Form1);
    Form1->SetClientSize(1000, 700);
    Form1->Show();
    QCoreApplication::processEvents();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
