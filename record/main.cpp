#include "app/Version.h"
#include "platform/runtime/Application.h"
#include "record/RecordArguments.h"
#include "record/Recorder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::string error;
    const std::optional<RecordOptions> options = ParseRecordArguments(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "booth-record: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(kRecordUsage, stdout);
        return 0;
    }
    if (options->version) {
        std::printf("booth-record %s\n", kBoothVersion);
        return 0;
    }
    // No display is needed: the window is drawn offscreen. Qt wants a private runtime folder
    // and complains on standard error when the session has none: give it one.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const std::string runtime = "/tmp/booth-record-" + std::to_string(getuid());
        mkdir(runtime.c_str(), 0700);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
    TApplication application(argv[0]);
    Application->Initialize();
    return RecordShow(*options, std::cerr, isatty(STDERR_FILENO) != 0);
}
