#include "platform/base/Folders.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace {

using Folders = TempFolderTest;

// The folders missing are made from the top down; one that cannot be made is named with the
// reason, not the path below it that a later step would miss.
TEST_F(Folders, TheFolderThatCannotBeMadeIsNamedWithTheReason)
{
    std::string error;
    const std::string nested = (dir / "state" / "booth").string();
    EXPECT_TRUE(MakeFolders(nested, error)) << error;
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_TRUE(MakeFolders(nested + "/", error)) << "there already: " << error;

    std::ofstream(dir / "plain") << "a file";
    const std::string below = (dir / "plain" / "booth").string();
    EXPECT_FALSE(MakeFolders(below, error));
    EXPECT_EQ(error, "cannot make the folder " + below + ": " + (dir / "plain").string() + " is a file, not a folder");

    // A file system that takes no new folders refuses even the super-user.
    if (std::filesystem::is_directory("/sys/kernel")) {
        EXPECT_FALSE(MakeFolders("/sys/booth-state/booth", error));
        EXPECT_EQ(error, "cannot make the folder /sys/booth-state for /sys/booth-state/booth: Operation not permitted");
    }
    // A read-only parent, for a user it binds.
    if (geteuid() != 0) {
        std::filesystem::create_directories(dir / "readonly");
        chmod((dir / "readonly").c_str(), 0555);
        const std::string state = (dir / "readonly" / "state" / "booth").string();
        EXPECT_FALSE(MakeFolders(state, error));
        EXPECT_EQ(error, "cannot make the folder " + (dir / "readonly" / "state").string() + " for " + state +
                             ": Permission denied");
        chmod((dir / "readonly").c_str(), 0755);
    }
}

}  // namespace
