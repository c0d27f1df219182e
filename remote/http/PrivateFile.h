#pragma once
#include <string>

// Whether a file that holds a secret (the control token, the TLS key) is kept from others: no
// read permission for others, nor for the file's group unless `allowGroup` (Debian keeps TLS
// keys 0640 in the group ssl-cert, whose members are the services that may read them). A
// symbolic link is judged by the file it leads to. False, with `error` in one line that starts
// with the path and says how to fix it, when others may read it or it cannot be examined.
bool CheckPrivateFile(const std::string& path, bool allowGroup, std::string& error);
