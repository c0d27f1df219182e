#pragma once
#include "app/BoothOptions.h"

#include <optional>
#include <string>
#include <vector>

struct OptionSpec;

// One setting in effect: an option of the table with its value as given, and where it came
// from ("/etc/booth/booth.conf:3", "the command line").
struct Setting {
    const OptionSpec* option = nullptr;
    std::string value;  // a switch's: "true"
    std::string from;
};

// The settings files, read in this order, each over the one before, then the settings the hall
// pushed over them, the command line over all.
struct SettingsFiles {
    std::string system;  // /etc/booth/booth.conf
    std::string user;    // $XDG_CONFIG_HOME/booth/booth.conf (~/.config when unset)
    std::vector<Setting> hall = {};  // the hall's (HallSettingsStore), already checked
    static SettingsFiles Default();
};

struct BoothSettings {
    BoothOptions options;
    std::vector<Setting> inEffect;  // in the order applied
};

// The most a settings file may hold, and the longest value of a setting in one, in bytes.
constexpr std::size_t kSettingsFileMax = 1024 * 1024;
constexpr std::size_t kSettingValueMax = 4096;

// Reads one settings file (UTF-8, a byte-order mark first or not): one "key = value" a line, the key a long option's name without
// "--" that the option table lets a file set, the value everything after the '=' less the
// blanks around it (a '#' in it is part of it); a switch takes true or false (yes/no, on/off,
// 1/0); blank lines and lines whose first non-blank character is '#' are skipped. A missing
// file holds no settings. Nothing, with `error` as "FILE:LINE: why", for a line that cannot
// be read, an unknown key, a key set twice (but for those the option table lets repeat), a
// bad value (refused as the option would be), a value over kSettingValueMax bytes, or a file
// over kSettingsFileMax bytes.
std::optional<std::vector<Setting>> ReadSettingsFile(const std::string& path, std::string& error);

// booth's settings: the files, then the command line `args`. A key a later place gives drops
// what the places before gave for it. Nothing, with `error` in one line, at the first fault.
std::optional<BoothSettings> LoadBoothSettings(const SettingsFiles& files, const std::vector<std::string>& args,
                                               std::string& error);

// The keys (long options without "--") whose values differ between two loads of the settings,
// in the option table's order: given in one and not the other, or given other values.
std::vector<std::string> ChangedSettings(const BoothSettings& before, const BoothSettings& after);

// booth --print-settings: every setting a file may set, as a settings file would give it,
// each under a comment saying where it came from (or that it is the default, or not set).
std::string PrintSettings(const BoothSettings& settings, const SettingsFiles& files);
