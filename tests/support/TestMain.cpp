#include "platform/runtime/Application.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // No test needs a display or a person: windows are drawn offscreen, and pauses, message
    // boxes and the font dialog are answered by the tests' services (support/ScriptedServices.h).
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testing::InitGoogleTest(&argc, argv);
    TApplication application(argv[0]);
    Application->Initialize();
    return RUN_ALL_TESTS();
}
