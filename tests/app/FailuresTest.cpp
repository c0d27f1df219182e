// Failures that leave a program say so in one line and end it with the right exit code.
#include "app/GuardedMain.h"
#include "platform/runtime/Application.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(GuardedMain, WhateverLeavesTheBodyIsLoggedAndEndsTheProgramWithCodeOne)
{
    struct Case {
        const char* name;
        void (*body)();
        const char* logged;
    };
    const Case cases[] = {
        {"a library's exception", [] { throw std::runtime_error("the settings could not be read"); },
         "booth: fatal error: the settings could not be read; it ends with exit code 1"},
        {"the program's own, in Big5", [] { throw Exception("\xb9\x71"); }, "booth: fatal error: 電; it ends with exit code 1"},
        {"anything else", [] { throw 42; }, "booth: fatal error: an exception of an unknown kind; it ends with exit code 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const int code = GuardedMain("booth", [&c] {
            c.body();
            return 0;
        });
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 1);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
    // A body that returns gives its own code.
    EXPECT_EQ(GuardedMain("booth", [] { return 3; }), 3);
}

}  // namespace
