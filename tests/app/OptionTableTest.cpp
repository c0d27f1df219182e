// The option table read as each program reads its command line, and written as its --help, its
// manual page and its bash completion.
#include "app/BoothArguments.h"
#include "app/HallArguments.h"
#include "app/OptionTable.h"
#include "app/RecordArguments.h"

#include "support/BuildPaths.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What booth-record needs besides the option under test.
const std::vector<std::string> kRecordNeeds = {"banner", "--out", "frames"};

// What booth-hall needs besides the option under test.
const std::vector<std::string> kHallNeeds = {"--mqtt", "mqtt://broker:1883"};

// Parses the arguments as the program does; the error, or an empty text when they are good.
std::string ParseError(Program program, std::vector<std::string> args)
{
    // An empty text means the command line was good, so a parser that refuses without filling in
    // an error must not look like success: it is turned into a text of its own, and a test
    // expecting "" then fails.
    std::string error;
    if (program == Program::BoothHall) {
        // The needs go in front, so the option under test stays last. A valued option given bare
        // then has nothing behind it to take as its value, and the parser has to answer that it
        // needs one.
        args.insert(args.begin(), kHallNeeds.begin(), kHallNeeds.end());
        if (!ParseHallArguments(args, error) && error.empty())
            return "refused without a word";
        return error;
    }
    // The booth parser gets the arguments as they are, because an empty command line is good for
    // it.
    if (program == Program::Booth) {
        if (!ParseBoothArguments(args, error) && error.empty())
            return "refused without a word";
        return error;
    }
    // The show name "banner" and "--out frames" come first for the same reason as with booth-hall:
    // {"--seed"} is parsed as banner --out frames --seed.
    args.insert(args.begin(), kRecordNeeds.begin(), kRecordNeeds.end());
    if (!ParseRecordArguments(args, error) && error.empty())
        return "refused without a word";
    return error;
}

// The tests loop over this list and the option table together, so a program left out here would
// have its options tested by none of those loops.
const Program kPrograms[] = {Program::Booth, Program::BoothRecord, Program::BoothHall};

using OptionTable = TempFolderTest;

// The switches come from the table rather than from a written list, so a new one is tested as soon
// as it is added. Each is tried with a value, which must be refused, and bare, which must be
// accepted.
TEST_F(OptionTable, ASwitchGivenAValueIsABadOption)
{
    for (Program program : kPrograms)
        for (const OptionSpec& option : Options()) {
            if (!option.TakenBy(program) || !option.IsSwitch())
                continue;
            SCOPED_TRACE(std::string(ProgramName(program)) + " " + option.name);
            // The whole text is compared, so this must be the error reported even where the switch
            // also lacks a companion. booth-hall's --all=banana is given without a command here,
            // and the complaint must still be about the value.
            EXPECT_EQ(ParseError(program, {std::string(option.name) + "=banana"}),
                      std::string(option.name) + " is a switch and takes no value, not \"banana\"");
            // Bare, the switch is taken (booth's --loop asks for a list: a rule of its own).
            std::vector<std::string> bare = {option.name};
            // Adding a show list to the other switches of booth does no harm, so --loop needs no
            // branch of its own.
            if (program == Program::Booth)
                bare.insert(bare.end(), {"--show", "banner"});
            if (program == Program::BoothHall && std::string(option.name) == "--all")
                bare.push_back("stop");  // --all sends a command
            if (program == Program::BoothHall && std::string(option.name) == "--serve-url")
                bare.insert(bare.end(), {"--serve", "127.0.0.1:8090"});  // the page's address
            if (program == Program::BoothHall && std::string(option.name) == "--qr")
                bare.insert(bare.end(), {"--serve", "127.0.0.1:8090", "--serve-url"});  // the address as a code
            EXPECT_EQ(ParseError(program, bare), "");
        }
    // As a user types them: nothing else runs, the exit code says the command line is wrong.
    for (const char* arguments : {"--fullscreen=banana --version", "--repeat=no", "--no-repeat=yes --help"}) {
        // Two of these lines also ask for --version or --help. Were the bad switch passed over,
        // the program would print to its standard output, so the empty output and code 2 together
        // show that it stopped at the error.
        const Outcome outcome = RunProgram(BOOTH_EXE, arguments, dir);
        EXPECT_EQ(outcome.code, 2) << arguments;
        EXPECT_EQ(outcome.out, "") << arguments;
        EXPECT_NE(outcome.err.find("is a switch and takes no value"), std::string::npos) << outcome.err;
    }
    // booth-record is run as well, to check that the program puts its own name in front of the
    // parser's message.
    const Outcome record = RunProgram(BOOTH_RECORD_EXE, "--version=2", dir);
    EXPECT_EQ(record.code, 2);
    EXPECT_NE(record.err.find("booth-record: --version is a switch and takes no value, not \"2\""), std::string::npos)
        << record.err;
}

// A case holds one option of one program, a value it must take and, where there is one, a value it
// must refuse. The loop at the end compares the cases with the table, so that no valued option
// goes untried.
TEST_F(OptionTable, EachValuedOptionTakesAGoodValueAndRefusesABadOneNamingItself)
{
    struct Case {
        Program program;
        const char* option;
        const char* good;
        // This differs from an empty text: booth's --screen has "" as its bad value, which is
        // tried and must be refused.
        const char* bad;  // nullptr: every text is a good value
    };
    // The cases keep pointers into this string, so it has to be complete before the array is built
    // and must not change afterwards. The character takes three bytes in UTF-8, which makes 195
    // bytes for the 65 characters.
    std::string longTitle;  // 65 characters, one more than a title may have
    for (int i = 0; i < 65; ++i)
        longTitle += "長";
    // The same name can follow different rules in two programs, so it has a case for each: "fit"
    // is good for booth's --zoom and bad for booth-record's. Several pairs sit on either side of a
    // limit, such as 10000 and 10001 for --cycles.
    const Case cases[] = {
        {Program::Booth, "--show", "banner:3,falling", "banner,fireworks"},
        {Program::Booth, "--guest", "貴賓", longTitle.c_str()},
        {Program::Booth, "--guests", "titles.txt", nullptr},
        {Program::Booth, "--font", "全真顏體,-21,red", "全真顏體,-21"},
        {Program::Booth, "--message-seconds", "0.5", "3601"},
        {Program::Booth, "--person-seconds", "90", "0.5"},
        {Program::Booth, "--zoom", "fit", "4.5"},
        {Program::Booth, "--screen", "HDMI-1", ""},
        {Program::Booth, "--control-listen", "[::1]:8080", "localhost:8080"},
        {Program::Booth, "--control-token-file", "token", nullptr},
        {Program::Booth, "--control-allow-host", "booth.local", nullptr},
        {Program::Booth, "--control-cert", "cert.pem", nullptr},
        {Program::Booth, "--control-key", "key.pem", nullptr},
        {Program::Booth, "--hours", "mon-fri 09:00-18:00; sat 10:00-16:00", "weekdays 09:00-18:00"},
        {Program::Booth, "--closed", "2026-12-24,2026-12-25", "2026-12-32"},
        {Program::BoothRecord, "--guest", "New", longTitle.c_str()},
        {Program::BoothRecord, "--font", "Arial,40,#FF0000", "Arial,0,red"},
        {Program::BoothRecord, "--zoom", "1.5", "fit"},
        {Program::BoothRecord, "--out", "frames2", nullptr},
        {Program::BoothRecord, "--gif", "a.gif", nullptr},
        {Program::BoothRecord, "--webp", "a.webp", nullptr},
        {Program::BoothRecord, "--video", "a.webm", "a.avi"},
        {Program::BoothRecord, "--crop", "0,0,300,300", "0,0,300"},
        {Program::BoothRecord, "--from", "100", "-1"},
        {Program::BoothRecord, "--to", "5000", "soon"},
        {Program::BoothRecord, "--cycles", "10000", "10001"},
        {Program::BoothRecord, "--seed", "42", "4.2"},
        {Program::BoothRecord, "--size", "640x480", "640"},
        {Program::BoothRecord, "--after", "clock", "fireworks"},
        {Program::Booth, "--mqtt", "mqtts://[::1]:8883", "tcp://broker:1883"},
        {Program::Booth, "--mqtt-ca", "ca.pem", nullptr},
        {Program::Booth, "--mqtt-user", "b1", nullptr},
        {Program::Booth, "--mqtt-password-file", "password", nullptr},
        {Program::Booth, "--mqtt-prefix", "expo/hall-2", "booth/+"},
        {Program::Booth, "--booth-id", "b-1.east_wing", "all"},
        {Program::BoothHall, "--mqtt", "mqtt://broker", "mqtt://broker:0"},
        {Program::BoothHall, "--mqtt-ca", "ca.pem", nullptr},
        {Program::BoothHall, "--mqtt-user", "hall", nullptr},
        {Program::BoothHall, "--mqtt-password-file", "password", nullptr},
        {Program::BoothHall, "--mqtt-prefix", "booth", "/booth"},
        {Program::BoothHall, "--booth", "b1", "b/1"},
        {Program::BoothHall, "--group", "east", "a/b"},
        {Program::Booth, "--group", "east,東廳", "a+b"},
        {Program::BoothHall, "--at", "+2s", "soon"},
        {Program::BoothHall, "--serve", "[::1]:8090", "localhost:8090"},
        {Program::BoothHall, "--serve-token-file", "token", nullptr},
        {Program::BoothHall, "--serve-allow-host", "hall.local", nullptr},
    };
    // The key holds the program as well as the option, because a case for booth's --guest says
    // nothing about booth-record's.
    std::map<std::pair<Program, std::string>, bool> covered;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(ProgramName(c.program)) + " " + c.option);
        covered[{c.program, c.option}] = true;
        // booth-hall's --booth, --group and --at go with a command.
        const std::vector<std::string> command =
            c.program == Program::BoothHall &&
                    (std::string(c.option) == "--booth" || std::string(c.option) == "--group" || std::string(c.option) == "--at")
                ? (std::string(c.option) == "--at" ? std::vector<std::string>{"stop", "--all"} : std::vector<std::string>{"stop"})
                : std::vector<std::string>{};
        // The command goes behind the option and its value: --booth b1 becomes --booth b1 stop.
        // For --at it is stop --all, since --at names no booth that the command could go to.
        auto with = [&command](std::vector<std::string> args) {
            args.insert(args.end(), command.begin(), command.end());
            return args;
        };
        EXPECT_EQ(ParseError(c.program, with({c.option, c.good})), "");
        // Both spellings must be accepted, so the value is also joined to the name, as in
        // --seed=42.
        EXPECT_EQ(ParseError(c.program, with({std::string(c.option) + "=" + c.good})), "") << "the =VALUE form";
        // No command is added here, because the parser could take it for the missing value: in
        // --booth stop, "stop" would be the booth's name.
        EXPECT_EQ(ParseError(c.program, {c.option}), std::string(c.option) + " needs a value");
        if (c.bad) {
            const std::string error = ParseError(c.program, {c.option, c.bad});
            EXPECT_NE(error, "") << "\"" << c.bad << "\" was taken";
            // For these two options a refusal is enough. The errors of the others must contain the
            // option's name, so that a user with a long command line can tell which value was
            // wrong.
            if (std::string(c.option) != "--show" && std::string(c.option) != "--after") {
                EXPECT_NE(error.find(c.option), std::string::npos) << error;
            }
        }
    }
    // Every option with a value is tried above: one added to the table needs its case here.
    for (Program program : kPrograms)
        for (const OptionSpec& option : Options())
            if (option.TakenBy(program) && !option.IsSwitch()) {
                // count() is used because operator[] would insert the missing key.
                EXPECT_TRUE(covered.count({program, option.name}))
                    << ProgramName(program) << " " << option.name << " has no case above";
            }
}

// A default is written as text in the table, while the value in effect comes from the parser.
// Parsing once without the option and once with the stated default, then comparing the whole
// results, shows when the two have drifted apart.
TEST_F(OptionTable, TheDefaultHelpStatesIsTheValueInEffectWithoutTheOption)
{
    int stated = 0;
    for (Program program : kPrograms) {
        const std::string help = program == Program::Booth ? BoothUsage() : program == Program::BoothHall ? HallUsage() : RecordUsage();
        for (const OptionSpec& option : Options()) {
            if (!option.TakenBy(program) || !option.defaultValue)
                continue;
            ++stated;
            SCOPED_TRACE(std::string(ProgramName(program)) + " " + option.name);
            EXPECT_NE(help.find(std::string("(default ") + option.defaultValue + ")"), std::string::npos) << help;
            std::string error;
            if (program == Program::BoothHall) {
                const auto without = ParseHallArguments(kHallNeeds, error);
                std::vector<std::string> args = kHallNeeds;
                args.insert(args.end(), {option.name, option.defaultValue});
                const auto with = ParseHallArguments(args, error);
                // Both results must hold a value before they are dereferenced below, hence the
                // assertion that ends the test.
                ASSERT_TRUE(without && with) << error;
                EXPECT_TRUE(*without == *with);
            } else if (program == Program::Booth) {
                const auto without = ParseBoothArguments({}, error);
                const auto with = ParseBoothArguments({option.name, option.defaultValue}, error);
                ASSERT_TRUE(without && with) << error;
                EXPECT_TRUE(*without == *with);
            } else {
                std::vector<std::string> args = kRecordNeeds;
                // This parse has to come before the option is added, since the same vector serves
                // both.
                const auto without = ParseRecordArguments(args, error);
                args.insert(args.end(), {option.name, option.defaultValue});
                const auto with = ParseRecordArguments(args, error);
                ASSERT_TRUE(without && with) << error;
                EXPECT_TRUE(*without == *with);
            }
        }
    }
    // Without this count the test would pass having compared nothing, should the table state no
    // defaults.
    EXPECT_GT(stated, 0) << "no option states a default";
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty text. The caller notices, because "complete -F "
    // is not found in it.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A manual page as Debian installs it, compressed.
std::string ReadGzip(const std::string& path)
{
    // gzip writes the unpacked page to the pipe, which is read until fread returns 0. If the page
    // is missing nothing arrives, and the caller's check for an empty manual reports it.
    std::string text;
    if (FILE* pipe = popen(("gzip -dc '" + path + "'").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

// The checks go both ways: an option must appear in a program's three texts if the program takes
// it, and must be absent if it does not. --crop, for example, belongs in booth-record's help and
// not in booth's.
TEST_F(OptionTable, HelpManualPageAndCompletionListEveryOptionOfTheTable)
{
    for (Program program : kPrograms) {
        const std::string name = ProgramName(program);
        const Outcome help = RunProgram(program == Program::Booth       ? BOOTH_EXE
                                        : program == Program::BoothHall ? BOOTH_HALL_EXE
                                                                        : BOOTH_RECORD_EXE,
                                        "--help", dir);
        ASSERT_EQ(help.code, 0);
        const std::string manual = ReadGzip(std::string(BOOTH_BUILD_DIR) + "/packaging/" + name + ".1.gz");
        const std::string completion = ReadFile(std::string(BOOTH_BUILD_DIR) + "/packaging/completions/" + name);
        ASSERT_FALSE(manual.empty()) << "no manual page of " << name;
        ASSERT_NE(completion.find("complete -F "), std::string::npos) << "no completion of " << name;
        for (const OptionSpec& option : Options()) {
            SCOPED_TRACE(name + " " + option.name);
            std::string inManual;  // roff writes each '-' of an option as "\-"
            for (const char* c = option.name; *c; ++c)
                inManual += *c == '-' ? std::string("\\-") : std::string(1, *c);
            // A valued option is looked for with a space after it, so that --guest is not found in
            // the line of --guests.
            const std::string word = std::string(option.name) + (option.IsSwitch() ? "" : " ");
            const bool taken = option.TakenBy(program);
            EXPECT_EQ(help.out.find("  " + word) != std::string::npos, taken) << help.out;
            // The name must be followed by a font change or a space, which keeps a longer option
            // with the same beginning from counting.
            EXPECT_EQ(manual.find(inManual + "\\fR") != std::string::npos ||
                          manual.find(inManual + "\\fB") != std::string::npos || manual.find(inManual + " ") != std::string::npos,
                      taken);
            // A word in the completion's list has a space on both sides, or a quotation mark on
            // one side if it is the first or the last.
            EXPECT_EQ(completion.find(std::string(" ") + option.name + " ") != std::string::npos ||
                          completion.find(std::string(" ") + option.name + "\"") != std::string::npos ||
                          completion.find(std::string("\"") + option.name + " ") != std::string::npos,
                      taken)
                << completion;
        }
    }
}

}  // namespace
