#include "app/BoothArguments.h"

#include "app/OptionTable.h"

#include <cctype>

std::string BoothUsage()
{
    return "Usage: booth [options]\n"
           "       booth --report [DAY | FIRST..LAST]\n"
           "The animated-text show of the exhibition booth. With no options the window opens and waits\n"
           "for clicks on its panel.\n"
           "\n" +
           OptionHelp(Program::Booth) +
           "\n"
           "Shows started by --show run unattended: an error in one is logged, not boxed, and ends the\n"
           "booth. The screen is kept awake while any show runs. Every event is logged on standard\n"
           "error.\n"
           "\n"
           "Exit codes: 0 closed; 1 a fatal error; 2 a bad option; 3 no display to open;\n"
           "4 the window was destroyed by another program.\n";
}

std::optional<BoothOptions> ParseBoothArguments(const std::vector<std::string>& args, std::string& error)
{
    BoothOptions options;
    const bool read = ReadArguments(
        Program::Booth, args,
        [&options](const OptionSpec& option, const std::string& value, std::string& e) {
            return option.booth(options, value, e);
        },
        [&options](const std::string& argument, std::string& e) {
            // The days of a report: taken here, refused below without --report.
            if (options.reportDays.empty() && !argument.empty() && std::isdigit(static_cast<unsigned char>(argument[0]))) {
                options.reportDays = argument;
                return true;
            }
            e = "unknown option \"" + argument + "\" (see booth --help)";
            return false;
        },
        error);
    if (!read)
        return std::nullopt;
    if (!options.reportDays.empty() && !options.report && !options.reportJson) {
        error = "unknown option \"" + options.reportDays + "\" (see booth --help)";
        return std::nullopt;
    }
    if (options.loop && options.playlist.empty()) {
        error = "--loop plays the list of --show; give one";
        return std::nullopt;
    }
    return options;
}
