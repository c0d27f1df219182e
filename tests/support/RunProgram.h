#pragma once
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

struct Outcome {
    int code;
    std::string out, err;
};

// Runs one of the executables in `dir`, in a shell of its own, with the arguments (already
// quoted for the shell); its standard output and error are collected through files outside
// `dir`. Every display is taken away first; `environment` ("NAME=value ") is set after that,
// and `shell` (commands such as "umask 027; ") runs before the program.
inline Outcome RunProgram(const std::string& program, const std::string& arguments, const std::filesystem::path& dir,
                          const std::string& environment = "", const std::string& shell = "")
{
    namespace fs = std::filesystem;
    const fs::path out = dir.string() + ".stdout", err = dir.string() + ".stderr";
    const std::string command = "cd '" + dir.string() + "' && " + shell + "exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                                environment + "'" + program + "' " + arguments + " >'" + out.string() + "' 2>'" +
                                err.string() + "'";
    const int status = std::system(command.c_str());
    auto read = [](const fs::path& path) {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    Outcome outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(out), read(err)};
    fs::remove(out);
    fs::remove(err);
    return outcome;
}
