// The control token's file: which folders its writer makes (and which modes it leaves alone),
// and which files holding a secret are refused as readable by others.
#include "remote/http/ControlToken.h"
#include "remote/http/PrivateFile.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A fresh folder, and HOME and XDG_CONFIG_HOME as each case sets them, put back afterwards.
class TokenFolders : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        root = dir;
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            if (const char* value = std::getenv(name))
                saved[name] = value;
        oldMask = ::umask(022);
    }
    void TearDown() override
    {
        ::umask(oldMask);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            if (saved.count(name))
                setenv(name, saved[name].c_str(), 1);
            else
                unsetenv(name);
        TempFolderTest::TearDown();
    }
    static unsigned ModeOf(const fs::path& path)
    {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? unsigned(status.st_mode & 07777) : 0u;
    }
    static void MakeFolder(const fs::path& path, mode_t mode)
    {
        fs::create_directories(path);
        ::chmod(path.c_str(), mode);
    }
    static void WriteFile(const fs::path& path, const std::string& text, mode_t mode)
    {
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
    }

    fs::path root;
    std::map<std::string, std::string> saved;
    mode_t oldMask = 022;
};

// A named file's folder is the user's: left at its mode when there, never made when missing
// (the error names it). The default path's folders are made 0700 when missing, and a
// configuration home that was there keeps its mode.
TEST_F(TokenFolders, OnlyTheDefaultFoldersAreMadeAndNoFolderThatWasThereChangesItsMode)
{
    MakeFolder(root / "home", 0755);
    MakeFolder(root / "shared", 01777);
    MakeFolder(root / "kept-config", 0755);
    struct Case {
        const char* name;
        const char* xdgConfigHome;  // under root; nullptr: unset (HOME is root/home)
        std::string path;           // empty: the default path
        bool made;
        std::vector<std::pair<fs::path, unsigned>> modes;  // folders and their modes afterwards
        const char* error;                                 // a part of the error, when refused
        fs::path named;                                    // the folder the error names
    };
    const Case cases[] = {
        {"a file in the home folder", "config", (root / "home" / "token").string(), true, {{root / "home", 0755}}, nullptr, {}},
        {"a file in a shared folder", "config", (root / "shared" / "token").string(), true, {{root / "shared", 01777}},
         nullptr, {}},
        {"a named file in missing folders", "config", (root / "missing" / "dir" / "token").string(), false,
         {{root / "missing", 0}},
         "the folder ",
         root / "missing" / "dir"},
        {"the default under XDG_CONFIG_HOME, made", "config", "", true,
         {{root / "config", 0700}, {root / "config" / "booth", 0700}}, nullptr, {}},
        {"the default under a configuration home that was there", "kept-config", "", true,
         {{root / "kept-config", 0755}, {root / "kept-config" / "booth", 0700}}, nullptr, {}},
        {"the default under HOME", nullptr, "", true,
         {{root / "home", 0755}, {root / "home" / ".config", 0700}, {root / "home" / ".config" / "booth", 0700}}, nullptr, {}},
        {"the default under a configuration home whose parent is missing", "gone/config", "", false,
         {{root / "gone", 0}},
         "cannot make the folder ",
         root / "gone" / "config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("HOME", (root / "home").c_str(), 1);
        if (c.xdgConfigHome)
            setenv("XDG_CONFIG_HOME", (root / c.xdgConfigHome).c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        const std::string path = c.path.empty() ? ControlToken::DefaultPath() : c.path;
        std::string error;
        const std::optional<std::string> token = ControlToken::Renew(path, error);
        EXPECT_EQ(token.has_value(), c.made) << error;
        for (const auto& [folder, mode] : c.modes)
            EXPECT_EQ(ModeOf(folder), mode) << folder << " (modes in decimal: 0700 is 448, 0755 is 493)";
        if (c.made) {
            EXPECT_EQ(ModeOf(path), 0600u);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_NE(error.find(c.named.string() + " "), std::string::npos) << error;
            EXPECT_EQ(error.find('\n'), std::string::npos);
        }
    }
}

// A token file the group or others may read is refused, saying how to fix it; a TLS key may be
// readable by its group (Debian's ssl-cert), never by others.
TEST_F(TokenFolders, AFileOthersMayReadIsRefusedWithTheWayToFixIt)
{
    const std::string token = "0123456789abcdef0123456789abcdef";
    struct Case {
        unsigned mode;
        bool tokenTaken, keyTaken;
    };
    const Case cases[] = {
        {0600, true, true}, {0400, true, true}, {0640, false, true}, {0604, false, false}, {0644, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << std::oct << c.mode);
        const fs::path file = root / "secret";
        WriteFile(file, token + "\n", c.mode);
        std::string error;
        const std::optional<std::string> read = ControlToken::LoadOrCreate(file.string(), error);
        EXPECT_EQ(read.has_value(), c.tokenTaken) << error;
        if (!c.tokenTaken) {
            EXPECT_NE(error.find("the control token file " + file.string() + " may be read by others"), std::string::npos)
                << error;
            EXPECT_NE(error.find("chmod 600 " + file.string()), std::string::npos) << error;
        }
        error.clear();
        EXPECT_EQ(CheckPrivateFile(file.string(), true, error), c.keyTaken) << error;
        if (!c.keyTaken) {
            EXPECT_NE(error.find("chmod 640 " + file.string()), std::string::npos) << error;
        }
        EXPECT_EQ(error.find('\n'), std::string::npos);
        EXPECT_EQ(ModeOf(file), c.mode) << "the file is left as it was";
    }
    std::string error;
    EXPECT_FALSE(CheckPrivateFile((root / "none").string(), true, error));
    EXPECT_NE(error.find((root / "none").string()), std::string::npos) << error;
}

}  // namespace
