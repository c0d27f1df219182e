#include "record/Recorder.h"

#include "control/BannerCycles.h"
#include "glyphs/Random.h"
#include "main_form/MainForm.h"
#include "platform/base/Big5.h"
#include "platform/base/DisplayRefresh.h"
#include "platform/base/ExtendedReal.h"
#include "platform/runtime/Application.h"
#include "app/ExitCodes.h"
#include "record/ChangedArea.h"
#include "record/FrameOutput.h"
#include "record/GifOutput.h"
#include "record/PngFrames.h"
#include "record/PresentationSink.h"
#include "record/StagedOutput.h"
#include "record/VideoOutput.h"
#include "record/VirtualClockServices.h"
#include "record/WebpOutput.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <vector>

namespace {

const char* KindName(PresentationSink::Kind kind)
{
    switch (kind) {
    case PresentationSink::Repaint: return "repaint";
    case PresentationSink::Frame: return "frame";
    case PresentationSink::Pause: return "pause";
    case PresentationSink::MessageLoop: return "loop";
    case PresentationSink::MessageBox: return "message";
    }
    return "";
}

// A presentation nobody records: the show run first with --after.
class DiscardingSink : public PresentationSink {
public:
    void Present(TCanvas&, double, Kind) override {}
    void MessageAnswered(const std::string&, double) override {}
};

// Roughly how many frames a show presents, for the progress line.
int ExpectedFrames(ShowId show, int cycles)
{
    switch (show) {
    case ShowId::Clock: return 10;
    case ShowId::Falling: return 50;
    case ShowId::Banner:
    case ShowId::President:
    case ShowId::Guest: return cycles * CycleShapeOf(*BannerShowOf(show)).frames;
    }
    return 1;
}

std::string FormatSeconds(double ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", ms / 1000.0);
    return text;
}

std::string FormatBytes(std::uintmax_t bytes)
{
    char text[32];
    if (bytes >= 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
    else
        std::snprintf(text, sizeof text, "%.1f kB", double(bytes) / 1024.0);
    return text;
}

// The show's timeline as the screen shows it, cut to the crop rectangle and the stretch
// [from, to), handed to the outputs picture by picture. Every presentation of the client area
// that stays on the screen for some time is a picture: one presented again unchanged adds its
// time to the picture before, and one replaced at the same instant was never seen and is left
// out (a picture that replaces an animation frame at its instant counts as that frame). The
// last picture stays one display refresh at least.
//
// Only what drawing changed is read back from the canvas (TCanvas::TakeChangedArea), into a
// copy of the screen; the picture on the screen is kept beside it, and a presentation is
// compared with it where something changed since.
class Timeline : public PresentationSink {
public:
    Timeline(const RecordOptions& options, std::vector<FrameOutput*> outputs, std::ostream& log, bool terminal)
        : options_(options), outputs_(std::move(outputs)), log_(log), terminal_(terminal),
          crop_(options.crop.value_or(Rect(0, 0, options.width, options.height))), fineCrop_(FineCrop(options)),
          width_(WidthOf(fineCrop_)), height_(HeightOf(fineCrop_)), expected_(ExpectedFrames(options.show, options.cycles)),
          started_(std::chrono::steady_clock::now())
    {
        screen_.assign(std::size_t(width_) * std::size_t(height_), 0);
    }

    // The surface pixels of the crop (of the whole client area without one): the logical ones
    // at the zoom, as the canvas maps them.
    static TRect FineCrop(const RecordOptions& options)
    {
        const TRect crop = options.crop.value_or(Rect(0, 0, options.width, options.height));
        auto fine = [&options](int v) { return int((ExtendedReal::FromInt(v) * ExtendedReal::FromDouble(options.zoom)).Floor()); };
        return Rect(fine(crop.Left), fine(crop.Top), fine(crop.Right), fine(crop.Bottom));
    }

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Called at each message-loop turn of the recorded show, numbered from 1.
    std::function<void(int turns)> onMessageLoop;

    void Present(TCanvas& client, double atMs, Kind kind) override
    {
        if (kind == MessageLoop && onMessageLoop)
            onMessageLoop(++loopTurns_);
        if (failed_)
            return;
        // The area drawing changed since the last presentation, as pixels of the surface in the
        // crop's coordinates; all of it the first time.
        TRect changed = Intersection(client.FineArea(Intersection(client.TakeChangedArea(), crop_)), fineCrop_);
        if (!read_) {
            changed = fineCrop_;
            read_ = true;
        }
        changed = Rect(changed.Left - fineCrop_.Left, changed.Top - fineCrop_.Top, changed.Right - fineCrop_.Left,
                       changed.Bottom - fineCrop_.Top);
        ReadScreen(client, changed);
        since_ = Union(since_, changed);

        if (!pending_) {
            shown_ = screen_;
            pending_ = true;
            pendingStart_ = atMs;
            pendingKind_ = kind;
            pendingChanged_ = Rect(0, 0, width_, height_);
            since_ = TRect{0, 0, 0, 0};
            return;
        }
        if (SameWhereChanged())
            return;  // shown again unchanged: the picture goes on
        if (atMs <= pendingStart_) {
            // Replaced at the same instant: never seen.
            if (pendingKind_ == Frame)
                kind = Frame;
            pendingChanged_ = Union(pendingChanged_, since_);
        } else {
            Emit(atMs);
            pendingChanged_ = since_;
        }
        TakeScreen();
        pendingStart_ = atMs;
        pendingKind_ = kind;
    }

    void MessageAnswered(const std::string& text, double atMs) override
    {
        if (atMs < options_.fromMs || (options_.toMs && atMs >= *options_.toMs))
            return;
        std::string note = "\"";
        note += Big5ToUtf8(text);
        note += "\" answered at once";
        for (FrameOutput* output : outputs_)
            output->Note("message", atMs - options_.fromMs, note);
    }

    enum class Outcome {
        Written,
        NothingInStretch,  // the stretch asked for holds no picture: a bad option
        WriteFailed,       // an output could not be written
    };

    // Ends the timeline at `endMs` and completes every output; what went wrong is said in
    // `error`.
    Outcome Finish(double endMs, std::string& error)
    {
        if (pending_ && !failed_)
            Emit(std::max(endMs, pendingStart_ + kRefreshMs));
        if (failed_) {
            error = error_;
            return Outcome::WriteFailed;
        }
        if (frames_ == 0) {
            error = "nothing to write: the show's timeline ends at " + FormatSeconds(endMs) + ", before --from";
            return Outcome::NothingInStretch;
        }
        for (FrameOutput* output : outputs_)
            if (!output->Finish(shownMs_, error))
                return Outcome::WriteFailed;
        if (terminal_ && progressShown_)
            log_ << "\r\x1b[K";
        std::uintmax_t bytes = 0;
        for (FrameOutput* output : outputs_)
            bytes += output->Bytes();
        log_ << "booth-record: " << frames_ << " frames written, " << FormatSeconds(shownMs_) << " shown, "
             << FormatBytes(bytes) << "\n";
        return Outcome::Written;
    }

private:
    // Reads the changed area of the client's surface (crop coordinates) into the copy of the
    // screen.
    void ReadScreen(const TCanvas& client, const TRect& area)
    {
        for (int y = area.Top; y < area.Bottom; ++y)
            client.ReadSurface(fineCrop_.Left + area.Left, fineCrop_.Top + y, WidthOf(area),
                               screen_.data() + std::size_t(y) * std::size_t(width_) + std::size_t(area.Left));
    }

    bool SameWhereChanged() const
    {
        return IsEmpty(ChangedRectangle(screen_.data(), shown_.data(), width_, height_, since_));
    }

    // The screen as it is now becomes the picture on the screen.
    void TakeScreen()
    {
        CopyArea(shown_.data(), screen_.data(), width_, since_);
        since_ = TRect{0, 0, 0, 0};
    }

    // Hands the picture on the screen since pendingStart_ to the outputs, as far as it lies in
    // the stretch written.
    void Emit(double endMs)
    {
        const double from = options_.fromMs, to = options_.toMs.value_or(1e300);
        const double start = std::max(pendingStart_, from), end = std::min(endMs, to);
        unseen_ = Union(unseen_, pendingChanged_);
        if (start >= end)
            return;
        ++frames_;
        const TimedPicture picture{shown_.data(), width_, height_, frames_ == 1 ? Rect(0, 0, width_, height_) : unseen_,
                                   start - from, end - from, KindName(pendingKind_)};
        unseen_ = TRect{0, 0, 0, 0};
        for (FrameOutput* output : outputs_) {
            std::string error;
            if (!output->Add(picture, error)) {
                failed_ = true;
                error_ = error;
                return;
            }
        }
        shownMs_ = end - from;
        ReportProgress();
    }

    void ReportProgress()
    {
        if (!terminal_)
            return;
        const auto now = std::chrono::steady_clock::now();
        if (now - started_ < std::chrono::seconds(1) || now - lastReport_ < std::chrono::milliseconds(200))
            return;
        lastReport_ = now;
        progressShown_ = true;
        const int percent = std::min(99, frames_ * 100 / std::max(1, expected_));
        log_ << "\rbooth-record: " << frames_ << " frames (" << percent << "%)" << std::flush;
    }

    const RecordOptions& options_;
    std::vector<FrameOutput*> outputs_;
    std::ostream& log_;
    bool terminal_;
    TRect crop_;      // logical
    TRect fineCrop_;  // the surface's pixels
    int width_, height_;
    int expected_;
    std::chrono::steady_clock::time_point started_, lastReport_;
    bool progressShown_ = false;

    std::vector<std::uint32_t> screen_;  // the client area (cropped) as drawn now
    std::vector<std::uint32_t> shown_;   // the picture on the screen since pendingStart_
    bool read_ = false;
    TRect since_{0, 0, 0, 0};           // where the screen may differ from the picture shown
    bool pending_ = false;
    double pendingStart_ = 0;
    Kind pendingKind_ = Repaint;
    TRect pendingChanged_{0, 0, 0, 0};  // where the picture shown differs from the one before
    TRect unseen_{0, 0, 0, 0};          // changes the outputs have not been given yet
    int frames_ = 0;
    int loopTurns_ = 0;
    double shownMs_ = 0;
    bool failed_ = false;
    std::string error_;
};

// Runs a show to its end as a click on its button would.
void RunShow(TForm1& form, ShowId show) { ButtonFor(form, show)->Click(); }

std::string TimingHeader(const RecordOptions& options, int width, int height)
{
    std::ostringstream header;
    header << "booth-record " << ShowName(options.show) << ", " << width << "x" << height;
    if (options.zoom != 1.0)
        header << " at zoom " << options.zoom;
    if (options.crop)
        header << " (cropped at " << options.crop->Left << "," << options.crop->Top << " of " << options.width << "x"
               << options.height << ")";
    if (options.fromMs > 0 || options.toMs)
        header << ", the stretch from " << long(options.fromMs) << " ms"
               << (options.toMs ? " to " + std::to_string(long(*options.toMs)) + " ms" : std::string(" on"));
    header << ", virtual clock: file, shown from (ms), shown for (ms), why it was presented";
    return header.str();
}

// Runs the recording once every output has started; returns the exit code.
int RecordStarted(const RecordOptions& options, const std::vector<FrameOutput*>& writers, std::ostream& log,
                  bool logIsTerminal)
{
    std::string error;
    // The window, as the booth opens it, at the recorded client size; never shown on a screen.
    auto form = std::make_unique<TForm1>();
    const Form1Scope formScope(form.get());
    const FixedSeedScope seedScope(options.seed);
    form->DoCreate();
    if (!ApplyShowOptions(*form, options.options))
        log << "booth-record: warning: the guest title has characters code page 950 cannot hold; they are drawn as \"?\"\n";
    form->SetWindowState(wsNormal);
    form->SetZoom(options.zoom);
    form->SetClientSize(options.width, options.height);
    form->Show();
    for (int i = 0; i < 10 && !form->Activated(); ++i)
        Application->ProcessMessages();

    int code = kExitClosed;
    if (options.after) {
        DiscardingSink discard;
        VirtualClockServices unrecorded(*form, discard, log);
        const ServicesScope scope(unrecorded);
        form->chkRepeat->SetChecked(false);
        RunShow(*form, *options.after);
        if (unrecorded.Errors() > 0) {
            log << "booth-record: the show run first failed; nothing is written\n";
            code = kExitFailed;
        }
    }
    if (code == kExitClosed) {
        Timeline timeline(options, writers, log, logIsTerminal);
        std::optional<BannerCycles> cycles;
        if (const std::optional<BannerShow> banner = BannerShowOf(options.show))
            cycles.emplace(*form, *banner, options.cycles);
        else
            form->chkRepeat->SetChecked(false);
        timeline.onMessageLoop = [&cycles](int turns) {
            if (cycles)
                cycles->Turned(turns);
        };
        VirtualClockServices recording(*form, timeline, log);
        const ServicesScope scope(recording);
        form->Canvas()->TakeChangedArea();
        RunShow(*form, options.show);
        if (recording.Errors() > 0) {
            log << "booth-record: the show failed; nothing is written\n";
            code = kExitFailed;
        } else if (const Timeline::Outcome outcome = timeline.Finish(recording.NowMs(), error);
                   outcome != Timeline::Outcome::Written) {
            log << "booth-record: " << error << "\n";
            code = outcome == Timeline::Outcome::NothingInStretch ? kExitBadOptions : kExitFailed;
        }
    }
    return code;
}

}  // namespace

int RecordShow(const RecordOptions& options, std::ostream& log, bool logIsTerminal)
{
    auto refuse = [&log](int code, const std::string& error) {
        log << "booth-record: " << error << "\n";
        return code;
    };
    std::string error;
    if (!options.outDir.empty() && !StagedFolder::MayReplace(options.outDir, error))
        return refuse(kExitBadOptions, error);
    std::optional<VideoOutput::Format> videoFormat;
    if (!options.videoPath.empty()) {
        videoFormat = VideoFormatOf(options.videoPath);
        if (!videoFormat)
            return refuse(kExitBadOptions, "--video writes FILE.mp4 or FILE.webm, not \"" + options.videoPath + "\"");
        if (!VideoOutput::EncoderAvailable(*videoFormat, error))
            return refuse(kExitBadOptions, error);
    }

    const TRect crop = Timeline::FineCrop(options);
    std::vector<std::unique_ptr<FrameOutput>> outputs;
    if (!options.outDir.empty())
        outputs.push_back(std::make_unique<PngFrames>(options.outDir, TimingHeader(options, WidthOf(crop), HeightOf(crop))));
    if (!options.gifPath.empty())
        outputs.push_back(std::make_unique<GifOutput>(options.gifPath));
    if (!options.webpPath.empty())
        outputs.push_back(std::make_unique<WebpOutput>(options.webpPath));
    if (videoFormat)
        outputs.push_back(std::make_unique<VideoOutput>(options.videoPath, *videoFormat));
    std::vector<FrameOutput*> writers;
    for (const auto& output : outputs) {
        if (!output->Start(WidthOf(crop), HeightOf(crop), error)) {
            for (const auto& started : outputs)
                started->Abandon();
            return refuse(kExitBadOptions, error);
        }
        writers.push_back(output.get());
    }
    auto abandon = [&outputs] {
        for (const auto& output : outputs)
            output->Abandon();
    };

    // Whatever leaves the recording early, an exception included, leaves no output behind.
    try {
        const int code = RecordStarted(options, writers, log, logIsTerminal);
        if (code != kExitClosed)
            abandon();
        return code;
    } catch (...) {
        abandon();
        throw;
    }

}
