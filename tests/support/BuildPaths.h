#pragma once
#include <filesystem>
#include <string>

// The programs the tests run and the files the build writes, found in the build folder when the
// tests run: the folder above the test program's own (BUILD/tests/booth_tests). No folder is
// compiled into the tests, so that a clone built in another folder finds them compiled already
// in the compiler cache.
inline const std::string& BuildFolder()
{
    static const std::string folder = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string();
    return folder;
}
inline const char* BuildFile(const std::string& name, std::string& path)
{
    if (path.empty())
        path = BuildFolder() + "/" + name;
    return path.c_str();
}
inline const char* BoothExe()
{
    static std::string path;
    return BuildFile("booth", path);
}
inline const char* BoothRecordExe()
{
    static std::string path;
    return BuildFile("booth-record", path);
}
inline const char* BoothHallExe()
{
    static std::string path;
    return BuildFile("booth-hall", path);
}

#define BOOTH_EXE BoothExe()
#define BOOTH_RECORD_EXE BoothRecordExe()
#define BOOTH_HALL_EXE BoothHallExe()
#define BOOTH_BUILD_DIR BuildFolder()
