#include "app/BoothArguments.h"
#include "app/BoothHours.h"
#include "app/BoothSettings.h"
#include "app/SettingsReload.h"
#include "app/BoothServices.h"
#include "app/BoothStart.h"
#include "app/ExitCodes.h"
#include "app/GuardedMain.h"
#include "app/HallSettingsStore.h"
#include "app/PlayOutbox.h"
#include "remote/hall/HallLink.h"
#include "app/PlayJournal.h"
#include "app/WatchdogPicture.h"
#include "control/CalendarDays.h"
#include "control/CommandCore.h"
#include "control/Playlist.h"
#include "app/Version.h"
#include "main_form/MainForm.h"
#include "platform/base/Log.h"
#include "platform/base/ZoneRules.h"
#include "platform/forms/InputGate.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/FramePacer.h"
#include "platform/runtime/OneShotTimer.h"
#include "platform/session/DisplayCheck.h"
#include "platform/session/DisplayLoss.h"
#include "platform/session/DisplaySleep.h"
#include "platform/session/ScreenAwake.h"
#include "platform/session/ScreenPlacement.h"
#include "platform/session/ProgramSignals.h"
#include "platform/session/SystemdNotifier.h"
#include "platform/session/WaylandFrameClock.h"
#include "platform/session/WindowSettling.h"
#include "platform/session/WindowVisibility.h"
#include "platform/session/WindowWatch.h"
#include "remote/dbus/ControlDBus.h"
#include "remote/http/ControlHttpServer.h"
#include "remote/http/ControlToken.h"
#include "remote/qr/QrCode.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

std::string HostName()
{
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return "booth";
    return name;
}

// The refusal is a line of the booth's log (its standard error, the journal under systemd),
// escaped as every log line is: a value from a file or the command line cannot forge another.
int Refuse(int code, const std::string& error)
{
    std::fprintf(stderr, "booth: %s\n", LogEscaped(error).c_str());
    return code;
}

// The settings topics a booth takes, the weakest first (as HallLink::SettingsTopics gives them).
std::vector<std::string> SettingsTopicsOf(const BoothOptions& options, const std::string& boothId)
{
    const HallTopics topics{options.mqtt.prefix};
    std::vector<std::string> list{topics.AllSettings()};
    for (const std::string& group : options.groups)
        list.push_back(topics.GroupSettings(group));
    list.push_back(topics.Settings(boothId));
    return list;
}

// Clears a pointer when the scope ends, before what it points to goes.
struct ForgetOnExit {
    PlayOutbox*& pointer;
    ~ForgetOnExit() { pointer = nullptr; }
};

// How often the records the collector did not acknowledge are sent again without a sign of it
// (a connection, the collector coming): the last resort when an acknowledgement was lost.
constexpr std::chrono::minutes kResendEvery{10};

// booth --report: what the record of plays holds for the days asked, without a display.
int PrintReport(const BoothOptions& options)
{
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const long today = LocalDayAt(now, *LocalZone());
    std::string error;
    const auto days = ParseReportDays(options.reportDays, today, error);
    if (!days)
        return Refuse(kExitBadOptions, error);
    int badLines = 0;
    PlayReport report = BuildPlayReport(PlayJournal::ReadDays(PlayJournal::DefaultFolder(), days->first, days->second, badLines));
    report.first = DateText(days->first);
    report.last = DateText(days->second);
    report.badLines = badLines;
    std::fputs((options.reportJson ? PlayReportJson(report) : PlayReportText(report)).c_str(), stdout);
    return kExitClosed;
}

// A booth runs for days. Blocks of 128 KiB and more (the pictures a snapshot is scaled and
// encoded through on the control's threads) are mapped and returned to the system when freed:
// left to itself, the allocator raises that bound to the largest block freed and keeps such
// blocks in each thread's heap, so the resident memory climbs by a picture's size now and then
// with no leak behind it. The snapshots' own copies of the window are kept for reuse instead
// (PixelCopy), so that the GUI thread does not fault fresh pages in for each.
void ReturnLargeBlocks() { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

// The log's last line: the exit code, why when it is not the ordinary close, and the frames
// presented when they may be read.
std::string EndLine(int code, const std::string& why, const BoothServices* services)
{
    std::string line = "booth ends with exit code " + std::to_string(code);
    if (!why.empty())
        line += " (" + why + ")";
    if (services) {
        line += "; " + std::to_string(services->FramesPresented()) + " frames presented, " +
                std::to_string(services->LateFrames()) + " of them late";
        if (services->FramesNotShown() > 0)
            line += ", " + std::to_string(services->FramesNotShown()) + " not shown (the compositor was not drawing)";
    }
    return line;
}

int RunBooth(int argc, char** argv)
{
    // Before anything else: a stop or reload signal at any moment of the start is handled as
    // it would be later (a reload right after the start must not end the booth).
    ProgramSignals::CatchEarly();
    ReturnLargeBlocks();
    std::string error;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The command line alone first: --help and --version answer whatever the files hold.
    const std::optional<BoothOptions> commandLine = ParseBoothArguments(args, error);
    if (!commandLine)
        return Refuse(kExitBadOptions, error);
    if (commandLine->help) {
        std::fputs(BoothUsage().c_str(), stdout);
        return kExitClosed;
    }
    if (commandLine->version) {
        std::printf("booth %s\n", kBoothVersion);
        return kExitClosed;
    }
    if (commandLine->report || commandLine->reportJson)
        return PrintReport(*commandLine);
    SettingsFiles files = SettingsFiles::Default();
    std::optional<BoothSettings> settings = LoadBoothSettings(files, args, error);
    if (!settings)
        return Refuse(kExitBadOptions, error);
    // The settings the hall pushed, kept from before: over the files, under the command line.
    const std::string boothId = settings->options.boothId.empty() ? HostName() : settings->options.boothId;
    std::optional<HallSettingsStore> hallSettings;
    if (!settings->options.mqtt.url.empty()) {
        hallSettings.emplace(PlayJournal::DefaultFolder(), SettingsTopicsOf(settings->options, boothId));
        if (!hallSettings->Load(error))
            LogWarning(LogTopic::Hall, "the hall's settings kept from before cannot be read: " + error);
        files.hall = hallSettings->Settings(error);
        if (!files.hall.empty()) {
            std::optional<BoothSettings> withHall = LoadBoothSettings(files, args, error);
            if (withHall) {
                settings = std::move(withHall);
            } else {
                LogWarning(LogTopic::Hall, "the hall's settings kept from before are left out: " + error);
                files.hall.clear();
            }
        }
    }
    if (commandLine->printSettings) {
        std::fputs(PrintSettings(*settings, files).c_str(), stdout);
        return kExitClosed;
    }
    const BoothOptions* options = &settings->options;
    const std::string tokenFile = options->control.tokenFile.empty() ? ControlToken::DefaultPath() : options->control.tokenFile;
    if (options->control.newToken) {
        if (!ControlToken::Renew(tokenFile, error))
            return Refuse(kExitBadOptions, error);
        std::printf("a new control token is in %s\n", tokenFile.c_str());
        return kExitClosed;
    }
    const ControlHttpServer::Settings http{options->control.listen, tokenFile, options->control.allowedHosts,
                                           options->control.certFile, options->control.keyFile};
    if (options->control.printUrl) {
        if (http.listen.empty())
            return Refuse(kExitBadOptions, "--control-url needs the --control-listen address the booth serves on");
        const std::optional<std::string> token = ControlToken::LoadOrCreate(tokenFile, error);
        if (!token)
            return Refuse(kExitBadOptions, error);
        for (const std::string& url : ControlHttpServer::PageUrls(http, *token)) {
            std::printf("%s\n", url.c_str());
            if (options->control.printQr) {
                // On the terminal only: the booth's own screen is seen by its visitors.
                const std::optional<std::string> code = TerminalQr(url, isatty(STDOUT_FILENO), error);
                if (!code)
                    return Refuse(kExitBadOptions, error);
                std::fputs(code->c_str(), stdout);
            }
        }
        return kExitClosed;
    }
    if (options->control.printQr)
        return Refuse(kExitBadOptions, "--qr goes with --control-url");
    std::vector<std::string> guests;
    if (!options->guestsFile.empty()) {
        const auto titles = ReadGuestTitles(options->guestsFile, error);
        if (!titles)
            return Refuse(kExitBadOptions, error);
        guests = *titles;
    }
    if (!DisplayCanBeOpened(error))
        return Refuse(kExitNoDisplay, error);

    TApplication application(argv[0]);
    if (options->screen && !ScreenPlacement::ScreenExists(*options->screen, error))
        return Refuse(kExitBadOptions, error);
    InstallLogFormat();
    const bool unattended = !options->playlist.empty();
    // The live window's services (the application's own), with the screen kept awake while a
    // show runs, every event logged, and the shows of --show answered without a person.
    ScreenAwake awake("booth", "the exhibition booth is showing");
    BoothServices services(CurrentServices(), &awake, BoothServices::Settings{options->answerAfter, unattended,
                                                                                  options->personAnswerAfter});
    const ServicesScope scope(services);
    LogInfo(LogTopic::Program, std::string(unattended ? "booth started, running by itself" : "booth started") +
                                   " on the Qt platform \"" + application.PlatformName() + "\"");

    int code = kExitClosed;
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        const std::string warning = PrepareBooth(*Form1, *options);
        if (!warning.empty())
            LogWarning(LogTopic::Program, warning);
        // A locked booth is steered by its control transports alone.
        std::optional<InputGate::Locked> locked;
        if (options->locked) {
            locked.emplace([] {
                LogInfo(LogTopic::Program, "a click or key on the window was ignored: the booth is locked (said once)");
            });
            LogInfo(LogTopic::Program, "the booth is locked: the panel stays hidden, clicks and keys are ignored");
        }
        const WindowWatch watch(*Form1, [] {
            LogError(LogTopic::Program, "the window was destroyed by another program; the booth ends");
            Application->Terminate(kExitWindowDestroyed);
        });
        const ScreenPlacement placement(*Form1, ScreenPlacement::Request{options->screen, options->zoom, options->zoomFit,
                                                                         TForm1::kShowsAreaWidth,
                                                                         TForm1::kShowsAreaHeight});
        awake.ShowOn(*Form1);
        // On Wayland, frames also wait for the compositor to take the last one; a compositor
        // that stops drawing the window holds a frame up by three refreshes once, then the show
        // goes on at the refresh's pace until it draws again.
        WaylandFrameClock frameClock(*Form1);
        std::optional<WindowSystemPaceScope> compositorPace;
        if (frameClock.Available()) {
            compositorPace.emplace(Application->Pacer(),
                                   FramePacer::WindowSystemPace{
                                       [&frameClock](FramePacer::Clock::duration limit) {
                                           return frameClock.WaitForCompositor(
                                               std::chrono::duration_cast<std::chrono::milliseconds>(limit));
                                       },
                                       [&frameClock] { frameClock.AskForNextFrame(); }});
            LogInfo(LogTopic::Program, "frames paced by the Wayland compositor's frame callbacks");
        }
        // The picture counts only while it can be seen; running by itself, the booth brings a
        // window that another program or a visitor hid back to the front.
        const WindowVisibility visibility(*Form1, WindowVisibility::Settings{
                                                      unattended, [] { return !Application->Terminated(); }});
        const SystemdNotifier systemd(*Form1, WatchdogPicture(services, visibility.Sight()));
        // Shows start once the window manager has put the window in its final place and size.
        WindowSettling settling(*Form1, WindowSettling::Timing{});
        // Set once the hours are there to take the reloaded settings.
        std::function<std::string()> reload;
        CommandCore core(*Form1, services,
                         CommandCore::Settings{kBoothVersion, boothId, guests,
                                               [&placement] { return placement.ScreenName(); },
                                               [&placement] { return placement.Zoom(); },
                                               [&services] { return services.FramesPresented(); },
                                               [&services] { return services.LateFrames(); },
                                               [&awake] { return awake.Ways(); },
                                               [&reload] { return reload ? reload() : std::string(); },
                                               [&settling](std::function<void()> settled) {
                                                   return settling.Settled(std::move(settled));
                                               }});
        const Subscription coreHearsShows = services.Subscribe(core);
        // The records of plays go to the hall's collector, when there is a hall.
        PlayOutbox* sendPlays = nullptr;
        PlayJournal journal(LocalZone(),
                            PlayJournal::Settings{PlayJournal::DefaultFolder(), boothId,
                                                  [&services] { return services.FramesPresented(); },
                                                  [&services] { return services.LateFrames(); },
                                                  [&sendPlays](const std::string& path, long long offset, const std::string& line) {
                                                      if (sendPlays)
                                                          sendPlays->Final(path, offset, line);
                                                  }});
        const Subscription journalHearsShows = services.Subscribe(journal);
        // A display connection that breaks ends the booth inside the toolkit, which never
        // returns: the running play's line and the log's last line are written first (the play's
        // line only on the booth's own thread, where its state may be touched).
        const DisplayLoss displayLoss([&](const std::string& why, bool onOwnThread) {
            if (onOwnThread)
                journal.BoothEndsNow();
            LogErrorNow(LogTopic::Program, EndLine(DisplayLoss::kExitCode, "the display connection was lost: " + why,
                                                onOwnThread ? &services : nullptr));
        });
        const ControlDBus dbusControl(core);
        // Started before the window opens: a port in use or an unreadable file is an error of
        // the command line, which a restart would not mend.
        std::optional<ControlHttpServer> httpControl;
        if (!http.listen.empty()) {
            httpControl.emplace(core, http);
            if (!httpControl->Start(error))
                return Refuse(kExitBadOptions, error);
            // Never the token: the log may be read by others (the journal).
            const std::string listen = http.listen.substr(0, http.listen.rfind(':'));
            LogInfo(LogTopic::Control, "control page on " + (http.certFile.empty() ? std::string("http://") : "https://") +
                                           listen + ":" + std::to_string(httpControl->Port()) +
                                           "/ (its address with the token: booth --control-url)");
        }
        // The hall: the link's thread does the network's work, the window opens meanwhile.
        std::optional<HallLink> hall;
        std::optional<PlayOutbox> outbox;
        const ForgetOnExit outboxGoes{sendPlays};
        Subscription hallHearsShows;
        // Set once the hours are there: the hall's settings taken again.
        std::function<void(const std::string& topic, const HallSettingsStore::Outcome& outcome)> hallSettingsChanged;
        std::vector<std::pair<std::string, HallSettingsStore::Outcome>> settingsBeforeHours;
        OneShotTimer resendPlays([&] {
            if (outbox)
                outbox->SendUnacknowledged();
            resendPlays.StartIn(kResendEvery);
        });
        if (!options->mqtt.url.empty()) {
            HallLink::Settings link{options->mqtt, boothId, options->groups};
            link.recordError = [&journal] { return journal.WriteError(); };
            link.settingsReceived = [&](const std::string& topic, const std::string& payload) {
                const HallSettingsStore::Outcome outcome = hallSettings->Receive(topic, payload);
                if (hallSettingsChanged)
                    hallSettingsChanged(topic, outcome);
                else
                    settingsBeforeHours.emplace_back(topic, outcome);
            };
            link.settingsSettled = [&](const std::set<std::string>& heard) {
                const std::vector<std::string> gone = hallSettings->Settle(heard);
                if (gone.empty() && !hallSettings->Empty())
                    LogInfo(LogTopic::Hall, "the hall still holds the settings kept from before");
                for (const std::string& topic : gone) {
                    HallSettingsStore::Outcome outcome;
                    outcome.changed = outcome.withdrawn = true;
                    if (hallSettingsChanged)
                        hallSettingsChanged(topic, outcome);
                    else
                        settingsBeforeHours.emplace_back(topic, outcome);
                }
            };
            link.playsAcknowledged = [&](const std::string& payload) {
                if (outbox)
                    outbox->Acknowledged(payload);
            };
            link.collectorHere = [&] {
                if (outbox && outbox->SendUnacknowledged() > 0)
                    LogInfo(LogTopic::Hall, "records of plays the collector never acknowledged were sent again");
            };
            hall.emplace(core, std::move(link));
            outbox.emplace(PlayOutbox::Settings{PlayJournal::DefaultFolder(), boothId,
                                                [&hall](const std::string& payload) { return hall->PublishPlay(payload); },
                                                [&journal](std::string& path, long long& offset) {
                                                    return journal.RunningLine(path, offset);
                                                }});
            sendPlays = &*outbox;
            if (!hall->Start(error))
                return Refuse(kExitBadOptions, error);
            hallHearsShows = services.Subscribe(*hall);
            hall->SetSettingsReport(hallSettings->From(), hallSettings->Refused());
            resendPlays.StartIn(kResendEvery);
        }
        DisplaySleep displaySleep(DisplaySleep::OpenX(application.PlatformName()));
        BoothHours hours(*Form1, core, displaySleep, LocalZone());
        hours.SetHours(options->hours);
        if (!options->playlist.empty())
            hours.SetPlaylist(PlaylistRun::Plan{options->playlist, options->loop, guests});
        hours.Check();
        reload = [&] { return ReloadSettings(files, args, *settings, hours, core); };
        hallSettingsChanged = [&](const std::string& topic, const HallSettingsStore::Outcome& outcome) {
            // What the message's own settings lacked stands with its layer; the rest is said here.
            std::vector<std::string> more = outcome.changed ? std::vector<std::string>() : outcome.refused;
            if (outcome.changed) {
                std::string failed;
                files.hall = hallSettings->Settings(failed);
                if (!failed.empty())
                    more.push_back(failed);
                if (outcome.withdrawn)
                    LogInfo(LogTopic::Hall, "the hall withdrew its settings on " + topic +
                                                (hallSettings->Empty() ? "; the booth follows its own settings files again"
                                                                       : "; the hall's other settings stay"));
                else
                    LogInfo(LogTopic::Hall, "the hall's settings on " + topic + " are taken, over the settings files");
                const ControlPort::Answer answer = core.Reload("the hall (" + topic + ")");
                if (answer.outcome != ControlPort::Outcome::Answered)
                    more.push_back("the settings as a whole, the old ones stay: " + answer.error);
            }
            std::vector<std::string> refused = outcome.changed ? outcome.refused : std::vector<std::string>();
            refused.insert(refused.end(), more.begin(), more.end());
            for (const std::string& why : refused)
                LogWarning(LogTopic::Hall, "a setting from the hall on " + topic + " was refused: " + why);
            std::vector<std::string> standing = hallSettings->Refused();
            standing.insert(standing.end(), more.begin(), more.end());
            hall->SetSettingsReport(hallSettings->From(), standing);
            if (!outcome.withdrawn && (outcome.changed || !refused.empty()))
                hall->AnswerSettings(outcome.id, topic, outcome.applied, refused);
        };
        for (const auto& [topic, outcome] : settingsBeforeHours)
            hallSettingsChanged(topic, outcome);
        settingsBeforeHours.clear();
        const ProgramSignals programSignals(
            [](int signal) {
                LogInfo(LogTopic::Program, "asked to stop (signal " + std::to_string(signal) + "); the booth closes");
                Application->Terminate(kExitClosed);
            },
            [&core] {
                LogInfo(LogTopic::Program, "asked to reload the settings (SIGUSR1)");
                core.Reload("SIGUSR1");
            });
        StartCommands(*Form1, *options, core, guests);
        Application->Run();
        code = Application->ExitCode();
        if (code == kExitClosed)
            LogInfo(LogTopic::Program, "the booth was closed");
    } catch (const std::exception& exception) {
        // A fatal error: told to the person (or logged when nobody is there), and reported to
        // whoever started the booth.
        Application->ShowException(exception);
        code = kExitFailed;
    }
    LogInfo(LogTopic::Program, EndLine(code, {}, &services));
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    return GuardedMain("booth", [argc, argv] { return RunBooth(argc, argv); });
}
