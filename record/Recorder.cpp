#include "record/Recorder.h"

#include "app/BannerCycles.h"
#include "glyphs/Random.h"
#include "main_form/MainForm.h"
#include "platform/base/Big5.h"
#include "platform/base/DisplayRefresh.h"
#include "platform/base/ImageFiles.h"
#include "platform/runtime/Application.h"
#include "record/GifWriter.h"
#include "record/PresentationSink.h"
#include "record/VirtualClockServices.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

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
    void Present(const TCanvas&, double, Kind) override {}
    void MessageAnswered(const std::string&, double) override {}
};

// Roughly how many frames a show presents, for the progress line.
int ExpectedFrames(ShowId show, int cycles)
{
    switch (show) {
    case ShowId::Clock: return 10;
    case ShowId::Falling: return 50;
    case ShowId::Banner: return cycles * 6 * 37;
    case ShowId::President:
    case ShowId::Guest: return cycles * 5 * 37;
    }
    return 1;
}

class FrameRecorder : public PresentationSink {
public:
    FrameRecorder(const RecordOptions& options, std::ostream& log, bool terminal)
        : options_(options), log_(log), terminal_(terminal), expected_(ExpectedFrames(options.show, options.cycles)),
          started_(std::chrono::steady_clock::now())
    {
    }

    // Called at each message-loop turn of the recorded show.
    std::function<void(int turns)> onMessageLoop;

    bool Start(std::string& error)
    {
        if (!options_.gifPath.empty()) {
            gifPart_ = options_.gifPath + ".part";
            if (!gif_.Open(gifPart_, options_.width, options_.height, error))
                return false;
        }
        return true;
    }

    void Present(const TCanvas& client, double atMs, Kind kind) override
    {
        if (failed_)
            return;
        // Read into the buffer the picture before last left; the buffers change hands below.
        current_.resize(std::size_t(options_.width) * std::size_t(options_.height));
        row_.resize(std::size_t(options_.width));
        for (int y = 0; y < options_.height; ++y) {
            client.ReadPixels(0, y, options_.width, row_.data());
            std::uint32_t* to = current_.data() + std::size_t(y) * std::size_t(options_.width);
            for (int x = 0; x < options_.width; ++x)
                to[x] = (std::uint32_t(GetRValue(row_[std::size_t(x)])) << 16) |
                        (std::uint32_t(GetGValue(row_[std::size_t(x)])) << 8) | GetBValue(row_[std::size_t(x)]);
        }
        if (kind == MessageLoop && onMessageLoop)
            onMessageLoop(++loopTurns_);
        if (pending_) {
            if (current_ == pending_->pixels)
                return;  // shown again unchanged: the frame goes on
            if (atMs <= pending_->startMs) {
                // Replaced at the same instant: never seen.
                if (pending_->kind == Frame)
                    kind = Frame;
            } else {
                Emit(atMs);
            }
            pending_->pixels.swap(current_);
            pending_->startMs = atMs;
            pending_->kind = kind;
        } else {
            pending_ = Pending{std::move(current_), atMs, kind};
            current_.clear();
        }
    }

    void MessageAnswered(const std::string& text, double atMs) override
    {
        char line[64];
        std::snprintf(line, sizeof line, "message %.3f ", atMs);
        notes_ << line << "\"" << Big5ToUtf8(text) << "\" answered at once\n";
    }

    // Ends the recording at `endMs`; false (with `error`) when something could not be written.
    bool Finish(double endMs, std::string& error)
    {
        if (pending_ && !failed_)
            Emit(std::max(endMs, pending_->startMs + kRefreshMs));
        if (failed_) {
            error = error_;
            return false;
        }
        if (!options_.gifPath.empty()) {
            if (!gif_.Close(error))
                return false;
            fs::rename(gifPart_, options_.gifPath);
            gifPart_.clear();
            // giflib makes its file readable by its owner alone; a GIF is for showing around.
            std::error_code ignored;
            fs::permissions(options_.gifPath, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                                  fs::perms::others_read, ignored);
        }
        if (!options_.outDir.empty()) {
            const fs::path timing = fs::path(options_.outDir) / "timing.txt";
            std::ofstream file(timing.string() + ".part");
            file << "# booth-record " << ShowName(options_.show) << ", " << options_.width << "x" << options_.height
                 << ", virtual clock: file, shown from (ms), shown for (ms), why it was presented\n"
                 << timing_.str() << notes_.str();
            file.close();
            if (!file) {
                error = "cannot write " + timing.string();
                return false;
            }
            fs::rename(timing.string() + ".part", timing);
        }
        if (terminal_ && progressShown_)
            log_ << "\r\x1b[K";
        log_ << "booth-record: " << frames_ << " frames written, " << FormatSeconds(shownMs_) << " shown, "
             << FormatBytes(OutputBytes()) << "\n";
        return true;
    }

    // Takes away what a failed run wrote under temporary names.
    void Abandon()
    {
        std::error_code ignored;
        if (!gifPart_.empty())
            fs::remove(gifPart_, ignored);
        if (!options_.outDir.empty())
            fs::remove(fs::path(options_.outDir) / "timing.txt.part", ignored);
    }

    const std::string& Error() const { return error_; }
    bool Failed() const { return failed_; }

private:
    struct Pending {
        std::vector<std::uint32_t> pixels;
        double startMs;
        Kind kind;
    };

    void Emit(double endMs)
    {
        const Pending& frame = *pending_;
        ++frames_;
        char name[32];
        std::snprintf(name, sizeof name, "frame-%05d.png", frames_);
        if (!options_.outDir.empty()) {
            const fs::path path = fs::path(options_.outDir) / name;
            const std::string part = path.string() + ".part";
            if (!WritePng(frame.pixels, options_.width, options_.height, part)) {
                std::error_code ignored;
                fs::remove(part, ignored);
                Fail("cannot write " + path.string());
                return;
            }
            fs::rename(part, path);
        }
        char line[128];
        std::snprintf(line, sizeof line, "%s %.3f %.3f %s\n", name, frame.startMs, endMs - frame.startMs, KindName(frame.kind));
        timing_ << line;
        if (!options_.gifPath.empty()) {
            // Delays in hundredths of a second, rounded on the running total so that they add
            // up to the time shown.
            const int delay = int(std::lround(endMs / 10.0)) - int(std::lround(frame.startMs / 10.0));
            std::string error;
            if (!gif_.Add(frame.pixels, delay, error)) {
                Fail(error);
                return;
            }
        }
        shownMs_ = endMs;
        ReportProgress();
    }

    void Fail(const std::string& error)
    {
        failed_ = true;
        error_ = error;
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

    std::uintmax_t OutputBytes() const
    {
        std::uintmax_t bytes = 0;
        std::error_code ignored;
        if (!options_.gifPath.empty())
            bytes += fs::file_size(options_.gifPath, ignored);
        if (!options_.outDir.empty())
            for (const auto& entry : fs::directory_iterator(options_.outDir, ignored))
                if (entry.is_regular_file(ignored))
                    bytes += entry.file_size(ignored);
        return bytes;
    }

    static std::string FormatSeconds(double ms)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f s", ms / 1000.0);
        return text;
    }

    static std::string FormatBytes(std::uintmax_t bytes)
    {
        char text[32];
        if (bytes >= 1024 * 1024)
            std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / (1024.0 * 1024.0));
        else
            std::snprintf(text, sizeof text, "%.1f kB", double(bytes) / 1024.0);
        return text;
    }

    const RecordOptions& options_;
    std::ostream& log_;
    bool terminal_;
    int expected_;
    std::chrono::steady_clock::time_point started_, lastReport_;
    bool progressShown_ = false;
    std::optional<Pending> pending_;
    std::vector<std::uint32_t> current_;
    std::vector<TColor> row_;
    int frames_ = 0;
    int loopTurns_ = 0;
    double shownMs_ = 0;
    std::ostringstream timing_, notes_;
    GifWriter gif_;
    std::string gifPart_;
    bool failed_ = false;
    std::string error_;
};

// Whether a file can be made at `path`; it is taken away again.
bool CanMake(const fs::path& path)
{
    std::ofstream file(path);
    const bool made = bool(file);
    file.close();
    std::error_code ignored;
    fs::remove(path, ignored);
    return made;
}

// Whether files can be made in the folder, making it (and its parents) when missing.
bool PrepareOutputFolder(const std::string& dir, std::string& error)
{
    std::error_code code;
    fs::create_directories(dir, code);
    if (!fs::is_directory(dir, code)) {
        error = "cannot write to --out " + dir + ": not a folder that can be made";
        return false;
    }
    if (!CanMake(fs::path(dir) / ".booth-record-probe")) {
        error = "cannot write to --out " + dir;
        return false;
    }
    return true;
}

bool GifWritable(const std::string& path, std::string& error)
{
    if (CanMake(path + ".part"))
        return true;
    error = "cannot write the GIF " + path;
    return false;
}

// Runs a show to its end as a click on its button would.
void RunShow(TForm1& form, ShowId show) { ButtonFor(form, show)->Click(); }

}  // namespace

int RecordShow(const RecordOptions& options, std::ostream& log, bool logIsTerminal)
{
    std::string error;
    if (!options.outDir.empty() && !PrepareOutputFolder(options.outDir, error)) {
        log << "booth-record: " << error << "\n";
        return 2;
    }
    if (!options.gifPath.empty() && !GifWritable(options.gifPath, error)) {
        log << "booth-record: " << error << "\n";
        return 2;
    }

    // The window, as the booth opens it, at the recorded client size; never shown on a screen.
    auto form = std::make_unique<TForm1>();
    TForm1* previousForm = Form1;
    Form1 = form.get();
    form->DoCreate();
    if (!ApplyShowOptions(*form, options.options))
        log << "booth-record: warning: the guest title has characters code page 950 cannot hold; they are drawn as \"?\"\n";
    form->SetWindowState(wsNormal);
    form->SetClientSize(options.width, options.height);
    form->Show();
    for (int i = 0; i < 10 && !form->Activated(); ++i)
        Application->ProcessMessages();
    SetFixedSeed(options.seed);

    if (options.after) {
        DiscardingSink discard;
        VirtualClockServices unrecorded(*form, discard, log);
        const ServicesScope scope(unrecorded);
        form->chkRepeat->SetChecked(false);
        RunShow(*form, *options.after);
    }

    FrameRecorder recorder(options, log, logIsTerminal);
    int code = 0;
    if (!recorder.Start(error)) {
        log << "booth-record: " << error << "\n";
        code = 1;
    } else {
        BannerCycles cycles(*form, options.cycles);
        recorder.onMessageLoop = [&cycles](int turns) { cycles.Turned(turns); };
        VirtualClockServices recording(*form, recorder, log);
        const ServicesScope scope(recording);
        RunShow(*form, options.show);
        if (!recorder.Finish(recording.NowMs(), error)) {
            log << "booth-record: " << error << "\n";
            code = 1;
        }
    }
    if (code != 0)
        recorder.Abandon();
    SetFixedSeed(std::nullopt);
    Form1 = previousForm;
    return code;
}
