#include "app/BoothServices.h"

#include "app/ExitCodes.h"
#include "control/ShowOptions.h"
#include "main_form/MainForm.h"
#include "platform/base/Big5.h"
#include "platform/base/DisplayRefresh.h"
#include "platform/base/Log.h"
#include "platform/runtime/Application.h"
#include "platform/session/ScreenAwake.h"

#include <cstdio>
#include <utility>

namespace {

std::string Seconds(std::chrono::milliseconds duration)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", double(duration.count()) / 1000.0);
    return text;
}

std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// How the log says who started a show.
std::string StartedBy(ShowOrigin origin)
{
    switch (origin) {
    case ShowOrigin::Click: return "a click";
    case ShowOrigin::CommandLine: return "the command line";
    case ShowOrigin::Control: return "a command";
    case ShowOrigin::Schedule: return "the opening hours";
    case ShowOrigin::Hall: return "the hall";
    case ShowOrigin::Settings: return "the settings";
    }
    return {};
}

}  // namespace

BoothServices::BoothServices(Services& decorated, ScreenAwake* awake, Settings settings)
    : ForwardingServices(decorated), awake_(awake), settings_(settings)
{
}

void BoothServices::RunUnattended(const std::function<void()>& start, ShowOrigin origin,
                                  std::function<void(int turn)> turned)
{
    nextOrigin_ = origin;
    nextTurned_ = std::move(turned);
    start();
    // Whatever the click started took the marks; none is left for a later click.
    nextOrigin_.reset();
    nextTurned_ = nullptr;
}

void BoothServices::AbandonShows()
{
    if (Application)
        Application->AbandonShows();
}

void BoothServices::HoldScreenAwake()
{
    if (awake_)
        awake_->Hold();
}

void BoothServices::ReleaseScreenAwake()
{
    if (awake_)
        awake_->Release();
}

struct BoothServices::Waiting {
    explicit Waiting(BoothServices& services) : services_(services)
    {
        ++services_.waiting_;
        services_.lastSign_ = std::chrono::steady_clock::now();
    }
    ~Waiting()
    {
        --services_.waiting_;
        services_.lastSign_ = std::chrono::steady_clock::now();
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;

private:
    BoothServices& services_;
};

bool BoothServices::PictureAlive(std::chrono::milliseconds within) const
{
    return shows_.empty() || waiting_ > 0 || std::chrono::steady_clock::now() - lastSign_ <= within;
}

void BoothServices::Pause(unsigned milliseconds)
{
    const Waiting waiting(*this);
    const auto start = std::chrono::steady_clock::now();
    ForwardingServices::Pause(milliseconds);
    // A pause is the show's own: the frame after it is late only by what it took beyond it.
    lastFrame_ += std::chrono::steady_clock::now() - start;
}

bool BoothServices::ChooseFont(TFont& font)
{
    if (settings_.unattended || InUnattendedShow())
        return ChooseFontAnsweredAfter(font, settings_.personAnswerAfter);
    const Waiting waiting(*this);
    LogInfo(LogTopic::Show, "the font chooser waits for a click");
    const auto shown = std::chrono::steady_clock::now();
    const bool chosen = ForwardingServices::ChooseFont(font);
    LogInfo(LogTopic::Show, "the font chooser was answered " +
                                (chosen ? "with OK: " + Big5ToUtf8(font.Name()) + "," + std::to_string(font.Height()) + "," +
                                              ColourName(font.Color())
                                        : std::string("with Cancel")) +
                                " after " + Seconds(Since(shown)));
    return chosen;
}

bool BoothServices::ChooseFontAnsweredAfter(TFont& font, std::chrono::milliseconds answerAfter)
{
    const Waiting waiting(*this);
    LogInfo(LogTopic::Show, "the font chooser answers itself with Cancel after " + Seconds(answerAfter));
    const auto shown = std::chrono::steady_clock::now();
    const bool chosen = ForwardingServices::ChooseFontAnsweredAfter(font, answerAfter);
    const auto open = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shown);
    LogInfo(LogTopic::Show, std::string("the font chooser was answered with ") + (chosen ? "OK" : "Cancel") + " after " +
                                Seconds(open));
    return chosen;
}

void BoothServices::Present(TForm& form)
{
    ForwardingServices::Present(form);
    lastSign_ = std::chrono::steady_clock::now();
}

void BoothServices::Message(const std::string& caption, const std::string& text)
{
    const Waiting waiting(*this);
    if (!InUnattendedShow() && settings_.unattended) {
        // A visitor's click opened it on a booth running by itself: the visitor may be gone.
        MessageAnsweredAfter(caption, text, settings_.personAnswerAfter);
        return;
    }
    if (!InUnattendedShow()) {
        LogInfo(LogTopic::Show, "message box \"" + Big5ToUtf8(text) + "\" waits for a click");
        const auto shown = std::chrono::steady_clock::now();
        ForwardingServices::Message(caption, text);
        LogInfo(LogTopic::Show, "message box \"" + Big5ToUtf8(text) + "\" answered with OK by a person after " +
                                    Seconds(Since(shown)));
        return;
    }
    MessageAnsweredAfter(caption, text, settings_.answerAfter);
}

void BoothServices::MessageAnsweredAfter(const std::string& caption, const std::string& text,
                                         std::chrono::milliseconds answerAfter)
{
    const Waiting waiting(*this);
    LogInfo(LogTopic::Show, "message box \"" + Big5ToUtf8(text) + "\" answers itself with OK after " + Seconds(answerAfter));
    const auto shown = std::chrono::steady_clock::now();
    ForwardingServices::MessageAnsweredAfter(caption, text, answerAfter);
    LogInfo(LogTopic::Show, "message box \"" + Big5ToUtf8(text) + "\" answered with OK after " + Seconds(Since(shown)));
}

void BoothServices::Error(const std::string& caption, const std::string& text)
{
    const bool clicked = !shows_.empty() && !shows_.back().unattended;
    const std::string where = shows_.empty() ? std::string() : " in the show " + shows_.back().record.caption;
    // A show started by the command line or a command has nobody to close a box, whether
    // or not the booth runs by itself.
    if ((settings_.unattended && !clicked) || InUnattendedShow()) {
        // Nobody is there to close a box: the supervisor starts the booth afresh instead.
        LogError(LogTopic::Program, "error" + where + ": " + Big5ToUtf8(text) + "; the booth ends with exit code " +
                                        std::to_string(kExitFailed));
        if (Application)
            Application->Terminate(kExitFailed);
        return;
    }
    LogError(LogTopic::Program, "error" + where + ": " + Big5ToUtf8(text));
    const Waiting waiting(*this);
    if (settings_.unattended) {
        // A clicked show's error on a booth running by itself: its box does not wait for ever.
        LogInfo(LogTopic::Show, "error box answers itself with OK after " + Seconds(settings_.personAnswerAfter));
        ForwardingServices::ErrorAnsweredAfter(caption, text, settings_.personAnswerAfter);
        return;
    }
    const auto shown = std::chrono::steady_clock::now();
    ForwardingServices::Error(caption, text);
    LogInfo(LogTopic::Program, "the error box was answered with OK by a person after " + Seconds(Since(shown)));
}

void BoothServices::PresentFrame(TForm& form)
{
    ForwardingServices::PresentFrame(form);
    const auto now = std::chrono::steady_clock::now();
    lastSign_ = now;
    // A frame the window system did not draw (a compositor that stopped drawing the window) is
    // neither presented nor late: it is not shown.
    if (Application && !Application->Pacer().LastFrameShown()) {
        ++framesNotShown_;
    } else {
        ++framesPresented_;
        if (haveLastFrame_ && now - lastFrame_ > std::chrono::duration<double, std::milli>(1.5 * kRefreshMs))
            ++lateFrames_;
    }
    lastFrame_ = now;
    haveLastFrame_ = true;
    if (!shows_.empty())
        events_.ForEach([](ShowEvents* events) { events->FramePresented(); });
}

void BoothServices::MessageLoopTurn()
{
    if (!shows_.empty()) {
        RunningShow& show = shows_.back();
        ++show.turns;
        if (show.turned)
            show.turned(show.turns);
        if (show.record.turnsPerCycle > 0 && show.turns % show.record.turnsPerCycle == 0)
            LogInfo(LogTopic::Show, "cycle " + std::to_string(show.turns / show.record.turnsPerCycle) + " of " +
                                        show.record.caption + " ended");
        const bool outermost = shows_.size() == 1;
        events_.ForEach([&](ShowEvents* events) {
            if (outermost)
                events->ShowTurned(show.record, show.turns);
            events->SteeringPoint();
        });
    }
    ForwardingServices::MessageLoopTurn();
}

void BoothServices::ShowStarted(const std::string& show)
{
    const ShowOrigin origin = nextOrigin_.value_or(ShowOrigin::Click);
    RunningShow running{ShowRecord{}, nextOrigin_.has_value(), 0, std::move(nextTurned_)};
    ShowRecord& record = running.record;
    record.caption = Big5ToUtf8(show);
    record.name = record.caption;
    record.origin = origin;
    record.startedAt = std::chrono::system_clock::now();
    if (Form1)
        if (const std::optional<ShowId> id = ShowCaptioned(*Form1, show)) {
            record.id = id;
            record.name = ShowName(*id);
            record.turnsPerCycle = TurnsPerCycle(*id);
            if (*id == ShowId::Guest)
                record.guestTitle = Big5ToUtf8(Form1->cBoxGuest->Text());
        }
    nextOrigin_.reset();
    nextTurned_ = nullptr;
    LogInfo(LogTopic::Show, "show started: " + record.caption + " (by " + StartedBy(origin) + ")");
    const bool outermost = shows_.empty();
    if (outermost)
        record.number = ++showsStarted_;
    shows_.push_back(std::move(running));
    lastSign_ = std::chrono::steady_clock::now();
    if (outermost) {
        const ShowRecord started = shows_.back().record;
        events_.ForEach([&](ShowEvents* events) { events->ShowStarted(started); });
    }
    // Frames of different shows are not compared.
    haveLastFrame_ = false;
    if (outermost)
        HoldScreenAwake();
    ForwardingServices::ShowStarted(show);
}

void BoothServices::ShowEnded(const std::string& show)
{
    ForwardingServices::ShowEnded(show);
    if (shows_.empty())
        return;
    LogInfo(LogTopic::Show, "show ended: " + shows_.back().record.caption);
    const ShowRecord ended = shows_.back().record;
    shows_.pop_back();
    haveLastFrame_ = false;
    if (shows_.empty()) {
        events_.ForEach([&](ShowEvents* events) { events->ShowEnded(ended); });
        ReleaseScreenAwake();
    }
}
