#include "app/Version.h"
#include "platform/runtime/Application.h"
#include "record/RecordArguments.h"
#include "record/Recorder.h"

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
    // No display is needed: the window is drawn offscreen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TApplication application(argv[0]);
    Application->Initialize();
    return RecordShow(*options, std::cerr, isatty(STDERR_FILENO) != 0);
}
