/*
 * Tests a file's mode against the forbidden read bits and words a refusal with its remedy.
 */
#include "remote/http/PrivateFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

bool CheckPrivateFile(const std::string& path, bool allowGroup, std::string& error)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        error = path + " cannot be examined: " + std::strerror(errno);
        return false;
    }
    // With allowGroup, 0640 passes and 0644 fails; without it, 0640 fails too, on S_IRGRP.
    const mode_t readers = allowGroup ? S_IROTH : (S_IRGRP | S_IROTH);
    if ((status.st_mode & readers) == 0)
        return true;
    char mode[8];
    // The mask drops the file type bits: 0100644 prints as 0644.
    std::snprintf(mode, sizeof mode, "%04o", unsigned(status.st_mode & 07777));
    error = path + " may be read by " + (allowGroup ? "anyone" : "others") + " (mode " + mode + "); make it " +
            (allowGroup ? "readable by its owner and group only: chmod 640 " : "its owner's alone: chmod 600 ") + path;
    return false;
}
