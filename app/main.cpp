#include "app/BoothArguments.h"
#include "app/BoothStart.h"
#include "main_form/MainForm.h"
#include "platform/runtime/Application.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::string error;
    const std::optional<BoothOptions> options = ParseBoothArguments(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "booth: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(kBoothUsage, stdout);
        return 0;
    }
    if (!GraphicalDisplayAvailable()) {
        std::fprintf(stderr, "booth: a graphical display is needed (DISPLAY is not set); run it on a desktop or under Xvfb.\n");
        return 1;
    }
    TApplication application(argv[0]);
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        const std::string warning = PrepareBooth(*Form1, *options);
        if (!warning.empty())
            std::fprintf(stderr, "booth: %s\n", warning.c_str());
        Application->Run();
    } catch (Exception& exception) {
        Application->ShowException(exception);
    }
    return 0;
}
