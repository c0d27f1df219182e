#pragma once
// The one table of the programs' options: each option once, with the programs that take it,
// its value, its help line, its default and its check. Both programs' --help (and so their
// manual pages) and their bash completion are written from it, and their command lines are
// read by it.
#include "app/BoothOptions.h"
#include "app/RecordOptions.h"

#include <functional>
#include <span>
#include <string>
#include <vector>

enum class Program : unsigned { Booth = 1, BoothRecord = 2, BoothHall = 8 };
// With the Program values in OptionSpec::programs: booth's settings files may set the option
// (not those that ask for something once: --help, --version, --print-settings, ...).
constexpr unsigned kInSettingsFile = 4;
// With the Program values in OptionSpec::programs: each time the option is given adds to what
// the times before gave, so that a settings file may set it on more than one line.
constexpr unsigned kRepeatable = 16;
// With the Program values in OptionSpec::programs: a switch whose effect is there without it
// (the window opens with Repeat checked), so that its value in effect by default is true.
constexpr unsigned kOnWithoutIt = 32;

// What the shell may complete an option's value with.
enum class ValueKind { Text, File, Folder, Show, ShowList };

struct OptionSpec {
    const char* name;            // "--show"
    const char* shortName;       // "-h", or nullptr
    unsigned programs;           // Program values or'ed, and kInSettingsFile
    const char* value;           // the value's name in the help ("LIST"); nullptr: a switch
    ValueKind kind;              // what the value is, for completion
    const char* help;            // one paragraph; '\n' starts a new line of it
    const char* defaultValue;    // the value in effect when the option is not given, as --help
                                 // states it; nullptr: none to state
    // Takes the option (with its value; an empty text for a switch) into the program's options;
    // false, with `error` in one line, for a bad value. Null for a program that does not take it.
    bool (*booth)(BoothOptions& options, const std::string& value, std::string& error);
    bool (*record)(RecordOptions& options, const std::string& value, std::string& error);
    bool (*hall)(HallOptions& options, const std::string& value, std::string& error) = nullptr;

    bool TakenBy(Program program) const { return (programs & unsigned(program)) != 0; }
    bool IsSwitch() const { return value == nullptr; }
    bool InSettingsFile() const { return (programs & kInSettingsFile) != 0; }
    bool Repeatable() const { return (programs & kRepeatable) != 0; }
    bool OnWithoutIt() const { return (programs & kOnWithoutIt) != 0; }
};

std::span<const OptionSpec> Options();

// The option of this long name ("--zoom"), or its short name, that the program takes; null
// when none.
const OptionSpec* FindOption(Program program, const std::string& name);

// The program's name on the command line: "booth", "booth-record", "booth-hall".
const char* ProgramName(Program program);

// Reads `args` (after the program's name): "--name VALUE" or "--name=VALUE" for an option
// with a value, bare "--name" for a switch (a switch given "=VALUE" is a bad option); any
// other argument is handed to `positional` (false, with `error` set, refuses it). False, with
// `error` in one line, at the first bad argument.
bool ReadArguments(Program program, const std::vector<std::string>& args,
                   const std::function<bool(const OptionSpec& option, const std::string& value, std::string& error)>& take,
                   const std::function<bool(const std::string& argument, std::string& error)>& positional,
                   std::string& error);

// The option lines of the program's --help, 80 columns wide.
std::string OptionHelp(Program program);

// A bash completion script for the program: its options, and for their values files,
// folders or show names.
std::string BashCompletion(Program program);
