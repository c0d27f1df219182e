#include "app/BoothSettings.h"

#include "app/OptionTable.h"
#include "platform/base/ShortenedUtf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// A text of a line at fault as the message quotes it: no more than a line's worth.
std::string Shortened(const std::string& text) { return ShortenedUtf8(text, 60, "..."); }

std::string Trim(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A switch's value in a file; nothing for a word that is neither.
std::optional<bool> SwitchValue(const std::string& value)
{
    for (const char* yes : {"true", "yes", "on", "1"})
        if (value == yes)
            return true;
    for (const char* no : {"false", "no", "off", "0"})
        if (value == no)
            return false;
    return std::nullopt;
}

// Takes a setting into `options`; a switch that is off takes nothing.
bool Apply(BoothOptions& options, const Setting& setting, std::string& error)
{
    if (setting.option->IsSwitch() && setting.value != "true")
        return true;
    return setting.option->booth(options, setting.option->IsSwitch() ? std::string() : setting.value, error);
}

// The settings of `later` replace those of `settings` with the same option.
void Over(std::vector<Setting>& settings, const std::vector<Setting>& later)
{
    std::set<const OptionSpec*> given;
    for (const Setting& setting : later)
        given.insert(setting.option);
    std::erase_if(settings, [&given](const Setting& setting) { return given.count(setting.option) > 0; });
    settings.insert(settings.end(), later.begin(), later.end());
}

}  // namespace

SettingsFiles SettingsFiles::Default()
{
    SettingsFiles files{"/etc/booth/booth.conf", {}};
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (config && *config == '/')
        files.user = std::string(config) + "/booth/booth.conf";
    else if (home && *home)
        files.user = std::string(home) + "/.config/booth/booth.conf";
    return files;
}

std::optional<std::vector<Setting>> ReadSettingsFile(const std::string& path, std::string& error)
{
    std::vector<Setting> settings;
    struct stat info {};
    if (path.empty() || (stat(path.c_str(), &info) != 0 && errno == ENOENT))
        return settings;
    std::ifstream file(path, std::ios::binary);
    if (!file || S_ISDIR(info.st_mode)) {
        error = path + ": cannot be read (" + (S_ISDIR(info.st_mode) ? "a folder" : std::strerror(errno)) + ")";
        return std::nullopt;
    }
    // Read up to one byte past the bound, so that a file that grows (or a pipe) is caught too.
    std::string content(kSettingsFileMax + 1, '\0');
    file.read(content.data(), std::streamsize(content.size()));
    content.resize(std::size_t(file.gcount()));
    if (content.size() > kSettingsFileMax) {
        error = path + ": a settings file may hold at most " + std::to_string(kSettingsFileMax / (1024 * 1024)) +
                " MiB; this one holds more";
        return std::nullopt;
    }
    // The byte-order mark some editors put first says the file is UTF-8, which it is read as anyway.
    if (content.rfind(kByteOrderMark, 0) == 0)
        content.erase(0, sizeof kByteOrderMark - 1);
    std::map<const OptionSpec*, int> lineOf;
    int number = 0;
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const std::string where = path + ":" + std::to_string(number);
        const std::string text = Trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos) {
            error = where + ": not a setting \"key = value\": \"" + Shortened(text) + "\"";
            return std::nullopt;
        }
        const std::string key = Trim(text.substr(0, equals));
        const OptionSpec* option = key.rfind("-", 0) == 0 ? nullptr : FindOption(Program::Booth, "--" + key);
        if (!option) {
            error = where + ": unknown setting \"" + Shortened(key) +
                    "\" (the settings are booth's long options without \"--\")";
            return std::nullopt;
        }
        if (!option->InSettingsFile()) {
            error = where + ": \"" + key + "\" cannot be set in a settings file, only on the command line";
            return std::nullopt;
        }
        if (const auto [earlier, first] = lineOf.emplace(option, number); !first && !option->Repeatable()) {
            error = where + ": \"" + key + "\" is set twice in the file, on line " + std::to_string(earlier->second) +
                    " and on line " + std::to_string(number) + "; keep one";
            return std::nullopt;
        }
        Setting setting{option, Trim(text.substr(equals + 1)), where};
        if (setting.value.size() > kSettingValueMax) {
            error = where + ": the value of \"" + key + "\" is " + std::to_string(setting.value.size()) +
                    " bytes long; a value may be at most " + std::to_string(kSettingValueMax) + " bytes";
            return std::nullopt;
        }
        if (option->IsSwitch()) {
            const std::optional<bool> on = SwitchValue(setting.value);
            if (!on) {
                error = where + ": " + key + " is a switch: true or false, not \"" + setting.value + "\"";
                return std::nullopt;
            }
            setting.value = *on ? "true" : "false";
        }
        BoothOptions scratch;
        std::string why;
        if (!Apply(scratch, setting, why)) {
            error = where + ": " + why;
            return std::nullopt;
        }
        settings.push_back(std::move(setting));
    }
    return settings;
}

std::optional<BoothSettings> LoadBoothSettings(const SettingsFiles& files, const std::vector<std::string>& args,
                                               std::string& error)
{
    BoothSettings loaded;
    for (const std::string& path : {files.system, files.user}) {
        const auto settings = ReadSettingsFile(path, error);
        if (!settings)
            return std::nullopt;
        Over(loaded.inEffect, *settings);
    }
    Over(loaded.inEffect, files.hall);
    std::vector<Setting> commandLine;
    const bool read = ReadArguments(
        Program::Booth, args,
        [&commandLine](const OptionSpec& option, const std::string& value, std::string& e) {
            // Checked at once, so that the first bad argument is the one named.
            BoothOptions scratch;
            const Setting setting{&option, option.IsSwitch() ? "true" : value, "the command line"};
            if (!Apply(scratch, setting, e))
                return false;
            commandLine.push_back(setting);
            return true;
        },
        [](const std::string& argument, std::string& e) {
            e = "unknown option \"" + argument + "\" (see booth --help)";
            return false;
        },
        error);
    if (!read)
        return std::nullopt;
    Over(loaded.inEffect, commandLine);
    for (const Setting& setting : loaded.inEffect)
        if (!Apply(loaded.options, setting, error))
            return std::nullopt;
    if (loaded.options.loop && loaded.options.playlist.empty()) {
        error = "--loop plays the list of --show; give one";
        return std::nullopt;
    }
    return loaded;
}

std::vector<std::string> ChangedSettings(const BoothSettings& before, const BoothSettings& after)
{
    // A setting's values in the order given (more than one for those that add to themselves).
    const auto values = [](const BoothSettings& settings, const OptionSpec& option) {
        std::vector<std::string> given;
        for (const Setting& setting : settings.inEffect)
            if (setting.option == &option)
                given.push_back(setting.value);
        return given;
    };
    std::vector<std::string> changed;
    for (const OptionSpec& option : Options())
        if (option.TakenBy(Program::Booth) && values(before, option) != values(after, option))
            changed.push_back(option.name + 2);
    return changed;
}

std::string PrintSettings(const BoothSettings& settings, const SettingsFiles& files)
{
    std::ostringstream out;
    out << "# booth's settings in effect: " << files.system << ", then " << files.user
        << (files.hall.empty() ? "" : ", then the hall's") << ", then the command line\n";
    std::vector<std::string> unset;
    for (const OptionSpec& option : Options()) {
        if (!option.TakenBy(Program::Booth) || !option.InSettingsFile())
            continue;
        const std::string key = option.name + 2;
        bool given = false;
        for (const Setting& setting : settings.inEffect) {
            if (setting.option != &option)
                continue;
            out << "# from " << setting.from << "\n" << key << " = " << setting.value << "\n";
            given = true;
        }
        if (given)
            continue;
        if (option.defaultValue)
            out << "# the default\n" << key << " = " << option.defaultValue << "\n";
        else if (option.IsSwitch())
            out << "# the default\n" << key << " = " << (option.OnWithoutIt() ? "true" : "false") << "\n";
        else
            unset.push_back(key);
    }
    if (!unset.empty()) {
        out << "# not set:";
        for (const std::string& key : unset)
            out << " " << key;
        out << "\n";
    }
    return out.str();
}
