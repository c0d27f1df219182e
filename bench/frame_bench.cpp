// A banner frame as the program draws it against the cheapest way Qt allows, in the same run:
// the turned glyph rasterised once per frame into a small premultiplied image and stamped at
// every point, with the same clear, border and copy. Also: Capture with a huge font against a
// default frame, and resident memory over many cycles of 電機電通.
#include "glyphs/Banner.h"
#include "main_form/MainForm.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/LiveServices.h"
#include "platform/fonts/FontHandle.h"

#include "bench/Measures.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

const char* const kGlyphs[] = {"\xb9\x71", "\xbe\xf7"};  // 電, 機
constexpr float kScale = 0.66f;
constexpr int kFrames = 37;

// Puts a display font of this height on both canvases, as the font chooser does.
void UseDisplayHeight(int height)
{
    Form1->FontDialog1->Font.SetHeight(height);
    Form1->Canvas()->Font.Assign(Form1->FontDialog1->Font);
    Form1->Image1->Canvas()->Font.Assign(Form1->FontDialog1->Font);
}

double defaultFrameNs = 0;

// The bound: per frame, rasterise the glyph turned by the frame's angle once, clear the frame
// with its border, stamp the image centred on every point, copy the frame to the window.
class QtStampBound {
public:
    QtStampBound(const Banner& banner, const char* glyph, const QString& text)
        : banner_(banner), font_(Form1->Image1->Canvas()->Font.Handle()->Font()), text_(text),
          frame_(300, 300, QImage::Format_RGB32), window_(Form1->Canvas()->Surface())
    {
        w_ = CellStep(Form1->Canvas()->TextWidth(glyph), kScale);
        h_ = CellStep(Form1->Canvas()->TextHeight(glyph), kScale);
        boxW_ = Form1->Canvas()->TextWidth(glyph);
        boxH_ = Form1->Canvas()->TextHeight(glyph);
        ascent_ = QFontMetrics(font_).ascent();
    }

    void Cell()
    {
        // The window's canvas keeps its own painter open between operations; the bound paints
        // the window with one of its own for the cell.
        Form1->Canvas()->ReleasePainter();
        QPainter copy(window_);
        copy.setCompositionMode(QPainter::CompositionMode_Source);
        for (int angle = 0; angle <= 360; angle += 10) {
            QTransform turn;
            turn.rotate(-angle);
            const QRect extent = turn.mapRect(QRectF(-2, -2, boxW_ + 4, boxH_ + 4)).toAlignedRect();
            QImage stamp(extent.size(), QImage::Format_ARGB32_Premultiplied);
            stamp.fill(Qt::transparent);
            {
                QPainter p(&stamp);
                p.translate(-extent.left(), -extent.top());
                p.rotate(-angle);
                p.setFont(font_);
                p.setPen(Qt::red);
                p.drawText(0, ascent_, text_);
            }
            // The turned box's centre relative to its corner.
            const QPointF centre = turn.map(QPointF(boxW_ / 2, boxH_ / 2));
            QPainter p(&frame_);
            p.fillRect(0, 0, 300, 300, Qt::white);
            p.setPen(Qt::black);
            p.drawRect(0, 0, 299, 299);
            for (int i = 0; i < banner_.Count; ++i)
                p.drawImage(QPoint(banner_.Points[i].x * w_ - int(centre.x()) + extent.left(),
                                   banner_.Points[i].y * h_ - int(centre.y()) + extent.top()),
                            stamp);
            p.end();
            copy.drawImage(0, 0, frame_);
        }
    }

private:
    const Banner& banner_;
    QFont font_;
    QString text_;
    QImage frame_;
    QImage* window_;
    int w_ = 0, h_ = 0, boxW_ = 0, boxH_ = 0, ascent_ = 0;
};

// The program's frame (DrawSpinning's 37 frames on the off-screen canvas, each copied to the
// window) and the bound's, cell after cell in turn so that both see the same machine; times
// are per frame, vs_qt_stamp_bound is the median over the iterations of the program's time
// against the bound's.
void BM_FrameVsQtStampBound(benchmark::State& state)
{
    const int glyphIndex = int(state.range(0)), height = int(state.range(1));
    UseDisplayHeight(height);
    const char* glyph = kGlyphs[glyphIndex];
    Banner banner;
    banner.SetText(glyph);
    banner.Capture(Form1->Canvas(), 0, 0);
    QtStampBound bound(banner, glyph, QString::fromUtf8(glyphIndex == 0 ? "電" : "機"));
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    double programNs = 0, boundNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        banner.DrawSpinning(Form1->Canvas(), 0, 0, kScale, glyph);
        const auto t1 = Clock::now();
        bound.Cell();
        const auto t2 = Clock::now();
        const double program = std::chrono::duration<double, std::nano>(t1 - t0).count();
        const double stamp = std::chrono::duration<double, std::nano>(t2 - t1).count();
        programNs += program;
        boundNs += stamp;
        ratios.push_back(program / stamp);
    }
    std::sort(ratios.begin(), ratios.end());
    const double frames = double(state.iterations()) * kFrames;
    if (glyphIndex == 0 && height == -21)
        defaultFrameNs = programNs / frames;
    state.counters["points"] = banner.Count;
    state.counters["program_frame_ms"] = programNs / frames / 1e6;
    state.counters["bound_frame_ms"] = boundNs / frames / 1e6;
    state.counters["vs_qt_stamp_bound"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}

void FrameArguments(benchmark::internal::Benchmark* b)
{
    for (int glyph : {0, 1})
        for (int height : {-21, -40, -96, -200})
            b->Args({glyph, height});
}
BENCHMARK(BM_FrameVsQtStampBound)->Apply(FrameArguments)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One cell of 電 at -21 (the same points) drawn at zoom 1 and at zoom 2, in turn, the window's
// and the off-screen canvas at that zoom; zoom2_vs_zoom1 is the median of the zoom 2 cell's
// time against the zoom 1 cell's (target: at most 4.5, for four times the pixels).
void BM_FrameAtZoomTwo(benchmark::State& state)
{
    UseDisplayHeight(-21);
    Banner banner;
    banner.SetText(kGlyphs[0]);
    banner.Capture(Form1->Canvas(), 0, 0);
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios;
    double oneNs = 0, twoNs = 0;
    for (auto _ : state) {
        Form1->SetZoom(1.0);
        const auto t0 = Clock::now();
        banner.DrawSpinning(Form1->Canvas(), 0, 0, kScale, kGlyphs[0]);
        const auto t1 = Clock::now();
        Form1->SetZoom(2.0);
        const auto t2 = Clock::now();
        banner.DrawSpinning(Form1->Canvas(), 0, 0, kScale, kGlyphs[0]);
        const auto t3 = Clock::now();
        const double one = std::chrono::duration<double, std::nano>(t1 - t0).count();
        const double two = std::chrono::duration<double, std::nano>(t3 - t2).count();
        oneNs += one;
        twoNs += two;
        ratios.push_back(two / one);
    }
    Form1->SetZoom(1.0);
    std::sort(ratios.begin(), ratios.end());
    const double frames = double(state.iterations()) * kFrames;
    state.counters["zoom1_frame_ms"] = oneNs / frames / 1e6;
    state.counters["zoom2_frame_ms"] = twoNs / frames / 1e6;
    state.counters["zoom2_vs_zoom1"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}
BENCHMARK(BM_FrameAtZoomTwo)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Capture of 電 with the -200 font; vs_default_frame is its time against one frame of 電 at
// the default height, measured above.
void BM_CaptureHuge(benchmark::State& state)
{
    UseDisplayHeight(-200);
    Banner banner;
    banner.SetText(kGlyphs[0]);
    const double ns = NanosecondsPerIteration(state, [&] { banner.Capture(Form1->Canvas(), 0, 0); });
    state.counters["points"] = banner.Count;
    state.counters["vs_default_frame"] = defaultFrameNs > 0 ? ns / defaultFrameNs : 0.0;
    UseDisplayHeight(-21);
}
BENCHMARK(BM_CaptureHuge)->Unit(benchmark::kMillisecond);

// 200 cycles of 電機電通 headless; growth_mb is the peak resident size after them less the peak
// after the first cycle. With range 1 the display font changes between cycles (-21 and -40
// in turn).
void BM_CyclesPeakMemory(benchmark::State& state)
{
    const bool changeFont = state.range(0) != 0;
    Form1->chkRepeat->SetChecked(false);
    UseDisplayHeight(-21);
    for (auto _ : state) {
        Form1->Button3Click(Form1);
        const long afterFirst = ProcessStatusKiB("VmHWM:");
        for (int cycle = 1; cycle < 200; ++cycle) {
            if (changeFont)
                UseDisplayHeight(cycle % 2 ? -40 : -21);
            Form1->Button3Click(Form1);
        }
        state.counters["growth_mb"] = double(ProcessStatusKiB("VmHWM:") - afterFirst) / 1024.0;
        state.counters["peak_mb"] = double(ProcessStatusKiB("VmHWM:")) / 1024.0;
    }
    UseDisplayHeight(-21);
}
BENCHMARK(BM_CyclesPeakMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

namespace {

// On a display (QT_QPA_PLATFORM=xcb under an X server), one cell of 電 spun on the live
// window: every one of its 37 frames must be painted, at most one per 60 Hz refresh.
// frames_painted counts the window's paints during the cell; min_interval_ms and
// mean_interval_ms are the gaps between consecutive paints.
class PaintClock : public QObject {
public:
    std::vector<std::chrono::steady_clock::time_point> paints;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            paints.push_back(std::chrono::steady_clock::now());
        return false;
    }
};

void BM_LiveCellPresentation(benchmark::State& state)
{
    LiveServices live;
    if (!live.FramePacing()) {
        state.SkipWithError("needs a display: run with QT_QPA_PLATFORM=xcb under an X server");
        return;
    }
    UseDisplayHeight(-21);
    Banner banner;
    banner.SetText(kGlyphs[0]);
    banner.Capture(Form1->Canvas(), 0, 0);
    for (auto _ : state) {
        Application->ProcessMessages();
        PaintClock clock;
        Form1->Widget()->installEventFilter(&clock);
        banner.DrawSpinning(Form1->Canvas(), 0, 0, kScale, kGlyphs[0]);
        Form1->Widget()->removeEventFilter(&clock);
        double minGap = 1e9, total = 0;
        for (size_t i = 1; i < clock.paints.size(); ++i) {
            const double gap = std::chrono::duration<double, std::milli>(clock.paints[i] - clock.paints[i - 1]).count();
            minGap = std::min(minGap, gap);
            total += gap;
        }
        state.counters["frames_painted"] = double(clock.paints.size());
        state.counters["min_interval_ms"] = clock.paints.size() > 1 ? minGap : 0.0;
        state.counters["mean_interval_ms"] = clock.paints.size() > 1 ? total / double(clock.paints.size() - 1) : 0.0;
    }
}
BENCHMARK(BM_LiveCellPresentation)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
