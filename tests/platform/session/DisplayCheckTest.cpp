#include "platform/session/DisplayCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets (or, with no value, unsets) an environment variable for the scope, and puts back what
// was there.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* before = std::getenv(name))
            before_ = before;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~EnvironmentScope()
    {
        if (before_)
            setenv(name_, before_->c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvironmentScope(const EnvironmentScope&) = delete;
    EnvironmentScope& operator=(const EnvironmentScope&) = delete;

private:
    const char* name_;
    std::optional<std::string> before_;
};

// Which session the booth is started in decides whether an X display must open. None of these
// cases reaches an X server: where one would be tried, DISPLAY is unset.
TEST(DisplayCheck, AWaylandSessionNeedsNoXDisplayAndNoSessionAtAllIsRefused)
{
    struct Case {
        std::optional<std::string> platform, waylandDisplay;
        bool opens;
    } cases[] = {
        {std::nullopt, "wayland-0", true},  // Qt picks its wayland platform; DISPLAY is not needed
        {"wayland", "wayland-0", true},
        {"offscreen", std::nullopt, true},
        {std::nullopt, std::nullopt, false},  // nothing to show on
        {"xcb", "wayland-0", false},          // X asked for, and no DISPLAY
    };
    const EnvironmentScope noX("DISPLAY", std::nullopt);
    for (const Case& c : cases) {
        const EnvironmentScope platform("QT_QPA_PLATFORM", c.platform);
        const EnvironmentScope wayland("WAYLAND_DISPLAY", c.waylandDisplay);
        std::string problem;
        EXPECT_EQ(DisplayCanBeOpened(problem), c.opens)
            << c.platform.value_or("(no platform)") << ", " << c.waylandDisplay.value_or("(no Wayland display)");
        if (!c.opens) {
            EXPECT_NE(problem.find("DISPLAY is not set"), std::string::npos) << problem;
        }
    }
}

}  // namespace
