/*
 * Runs the command-line recorder: it parses the arguments, answers a request for help or the
 * version at once, and otherwise sets up an offscreen application and hands the options to
 * RecordShow. Bad options end it with a message on stderr before anything is set up.
 */
#include "app/ExitCodes.h"
#include "app/GuardedMain.h"
#include "app/Version.h"
#include "platform/runtime/Application.h"
#include "app/RecordArguments.h"
#include "record/Recorder.h"
#include "record/VideoOutput.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

int RunRecorder(int argc, char** argv)
{
    std::string error;
    const std::optional<RecordOptions> options = ParseRecordArguments(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "booth-record: %s\n", error.c_str());
        return kExitBadOptions;
    }
    if (options->help) {
        std::fputs(RecordUsage().c_str(), stdout);
        return kExitClosed;
    }
    if (options->version) {
        std::printf("booth-record %s\n", kBoothVersion);
        return kExitClosed;
    }
    // FFmpeg's libraries say only what fails, once for the whole process.
    VideoOutput::QuietLibraryLog();
    // No display is needed: the window is drawn offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Comes after the environment variable is set, because Qt reads the platform name when its
    // application object is created.
    TApplication application(argv[0]);
    Application->Initialize();
    // The last argument tells RecordShow whether stderr is a terminal.
    return RecordShow(*options, std::cerr, isatty(STDERR_FILENO) != 0);
}

}  // namespace

int main(int argc, char** argv)
{
    return GuardedMain("booth-record", [argc, argv] { return RunRecorder(argc, argv); });
}
