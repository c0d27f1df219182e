#include "main_form/MainForm.h"
#include "platform/Application.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (!GraphicalDisplayAvailable()) {
        std::fprintf(stderr, "booth: a graphical display is needed (DISPLAY is not set); run it on a desktop or under Xvfb.\n");
        return 1;
    }
    TApplication application(argc, argv);
    try {
        Application->Initialize();
        Application->CreateForm(Form1);
        Application->Run();
    } catch (Exception& exception) {
        Application->ShowException(exception);
    }
    return 0;
}
