/*
 * Walks the path from the top, testing each prefix with stat and creating it only when nothing is
 * there, and stops at the first failure.
 */
#include "platform/base/Folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

bool MakeFolders(const std::string& path, std::string& error)
{
    // Each folder from the top down: "/a/b/c" is /a, then /a/b, then /a/b/c.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        struct stat status {};
        // An empty prefix or one ending in a slash names nothing new: "/a//b/" tries /a and /a//b
        // only, and an empty path returns true.
        if (!folder.empty() && folder.back() != '/') {
            if (stat(folder.c_str(), &status) == 0) {
                if (!S_ISDIR(status.st_mode)) {
                    error = "cannot make the folder " + path + ": " + folder + " is a file, not a folder";
                    return false;
                }
            } else if (errno != ENOENT) {
                // The error text is taken from errno before another call can change it.
                error = "cannot make the folder " + path + ": " + folder + ": " + std::strerror(errno);
                // EEXIST is no failure: another process may have made the folder since the stat.
                return false;
            } else if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
                error = "cannot make the folder " + folder + (folder == path ? "" : " for " + path) + ": " +
                        std::strerror(errno);
                return false;
            }
        }
        if (end == std::string::npos)
            return true;
    }
}
