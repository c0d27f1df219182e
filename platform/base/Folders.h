#pragma once
#include <string>

// Makes the folder `path` and those above it that are missing, each with mode 0777 less the
// umask, as `mkdir -p` does. False, with `error` in one line naming the folder that could not
// be made and why ("cannot make the folder /srv/state: Permission denied", "... : a file of
// that name is in the way"), rather than what a later step on the missing folder would say.
bool MakeFolders(const std::string& path, std::string& error);
