#include "app/BoothArguments.h"
#include "app/BoothHours.h"
#include "app/BoothSettings.h"
#include "app/SettingsReload.h"
#include "app/BoothServices.h"
#include "app/BoothStart.h"
#include "app/ExitCodes.h"
#include "app/GuardedMain.h"
#include "remote/hall/HallLink.h"
#include "app/PlayJournal.h"
#include "control/CalendarDays.h"
#include "control/CommandCore.h"
#include "control/Playlist.h"
#include "app/Version.h"
#include "main_form/MainForm.h"
#include "platform/base/DisplayRefresh.h"
#include "platform/base/Log.h"
#include "platform/base/ZoneRules.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/FramePacer.h"
#include "platform/session/DisplayCheck.h"
#include "platform/session/DisplaySleep.h"
#include "platform/session/ScreenAwake.h"
#include "platform/session/ScreenPlacement.h"
#include "platform/session/ProgramSignals.h"
#include "platform/session/SystemdNotifier.h"
#include "platform/session/WaylandFrameClock.h"
#include "platform/session/WindowWatch.h"
#include "remote/dbus/ControlDBus.h"
#include "remote/http/ControlHttpServer.h"
#include "remote/http/ControlToken.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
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

int RunBooth(int argc, char** argv)
{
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
    const SettingsFiles files = SettingsFiles::Default();
    const std::optional<BoothSettings> settings = LoadBoothSettings(files, args, error);
    if (!settings)
        return Refuse(kExitBadOptions, error);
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
        for (const std::string& url : ControlHttpServer::PageUrls(http, *token))
            std::printf("%s\n", url.c_str());
        return kExitClosed;
    }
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
    BoothServices services(CurrentServices(), &awake, BoothServices::Settings{options->answerAfter, unattended});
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
        const WindowWatch watch(*Form1, [] {
            LogError(LogTopic::Program, "the window was destroyed by another program; the booth ends");
            Application->Terminate(kExitWindowDestroyed);
        });
        const ScreenPlacement placement(*Form1, ScreenPlacement::Request{options->screen, options->zoom, options->zoomFit,
                                                                         TForm1::kShowsAreaWidth,
                                                                         TForm1::kShowsAreaHeight});
        awake.ShowOn(*Form1);
        // On Wayland, frames also wait for the compositor to take the last one; a compositor
        // that stops drawing the window holds a frame up by three refreshes at most.
        static constexpr auto kCompositorWait = std::chrono::milliseconds(int(3 * kRefreshMs));
        WaylandFrameClock frameClock(*Form1);
        std::optional<WindowSystemPaceScope> compositorPace;
        if (frameClock.Available()) {
            compositorPace.emplace(Application->Pacer(), FramePacer::WindowSystemPace{
                                                             [&frameClock] { frameClock.WaitForCompositor(kCompositorWait); },
                                                             [&frameClock] { frameClock.AskForNextFrame(); }});
            LogInfo(LogTopic::Program, "frames paced by the Wayland compositor's frame callbacks");
        }
        const SystemdNotifier systemd(*Form1, SystemdNotifier::Picture{
                                                  [&services](std::chrono::milliseconds within) { return services.PictureAlive(within); },
                                                  [&services] { return "the picture of the show " + services.RunningShowName(); }});
        const std::string boothId = options->boothId.empty() ? HostName() : options->boothId;
        // Set once the hours are there to take the reloaded settings.
        std::function<std::string()> reload;
        CommandCore core(*Form1, services,
                         CommandCore::Settings{kBoothVersion, boothId, guests,
                                               [&placement] { return placement.ScreenName(); },
                                               [&placement] { return placement.Zoom(); },
                                               [&services] { return services.FramesPresented(); },
                                               [&services] { return services.LateFrames(); },
                                               [&awake] { return awake.Ways(); },
                                               [&reload] { return reload ? reload() : std::string(); }});
        const Subscription coreHearsShows = services.Subscribe(core);
        PlayJournal journal(LocalZone(),
                            PlayJournal::Settings{PlayJournal::DefaultFolder(), boothId,
                                                  [&services] { return services.FramesPresented(); },
                                                  [&services] { return services.LateFrames(); }});
        const Subscription journalHearsShows = services.Subscribe(journal);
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
        Subscription hallHearsShows;
        if (!options->mqtt.url.empty()) {
            hall.emplace(core, HallLink::Settings{options->mqtt, boothId, [&journal] { return journal.WriteError(); }});
            if (!hall->Start(error))
                return Refuse(kExitBadOptions, error);
            hallHearsShows = services.Subscribe(*hall);
        }
        DisplaySleep displaySleep(DisplaySleep::OpenX(application.PlatformName()));
        BoothHours hours(*Form1, core, displaySleep, LocalZone());
        hours.SetHours(options->hours);
        if (!options->playlist.empty())
            hours.SetPlaylist(PlaylistRun::Plan{options->playlist, options->loop, guests});
        hours.Check();
        reload = [&] { return ReloadSettings(files, args, hours, core); };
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
    LogInfo(LogTopic::Program, "booth ends with exit code " + std::to_string(code) + "; " +
                                   std::to_string(services.FramesPresented()) + " frames presented, " +
                                   std::to_string(services.LateFrames()) + " of them late");
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    return GuardedMain("booth", [argc, argv] { return RunBooth(argc, argv); });
}
