#pragma once
// What every fuzz target starts with: the application object on Qt's offscreen platform with
// the program's font substitutions, so texts are measured and drawn as in the booth.
#include "platform/runtime/Application.h"

#include <cstdlib>

inline void StartFuzzApplication(int* /*argc*/, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static TApplication* application = new TApplication((*argv)[0]);
    application->Initialize();
}
