#include "remote/http/ControlToken.h"

#include "remote/http/PrivateFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kTokenDigits = 32;

std::optional<std::string> RandomToken(std::string& error)
{
    unsigned char bytes[kTokenDigits / 2];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = std::string("the system gave no random bytes: ") + std::strerror(errno);
            return std::nullopt;
        }
        got += std::size_t(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (const unsigned char byte : bytes) {
        token += kHex[byte >> 4];
        token += kHex[byte & 15];
    }
    return token;
}

bool IsToken(const std::string& text)
{
    return text.size() == kTokenDigits && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The folders the writer may make for `path`, outermost first: for the default path, the
// configuration home and its booth folder, as the XDG rules make a missing destination (mode
// 0700, less what the umask takes); for any other path none, since a folder named by the user
// is the user's to make and to set.
std::vector<std::filesystem::path> OwnFolders(const std::string& path)
{
    const std::filesystem::path booth = std::filesystem::path(path).parent_path();
    if (path == ControlToken::DefaultPath())
        return {booth.parent_path(), booth};
    if (path != ControlToken::DefaultHallPath())
        return {};
    // ~/.local/state/booth, or $XDG_STATE_HOME/booth.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/')
        return {booth.parent_path(), booth};
    return {booth.parent_path().parent_path(), booth.parent_path(), booth};
}

// Makes the missing folders the writer may make for `path`, and checks that its folder is there;
// the mode of a folder that was there already is left as it is.
bool MakeFolder(const std::string& path, std::string& error)
{
    for (const std::filesystem::path& own : OwnFolders(path))
        if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
            error = "cannot make the folder " + own.string() + " for the control token: " + std::strerror(errno);
            return false;
        }
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    struct stat status {};
    const bool found = folder.empty() || ::stat(folder.c_str(), &status) == 0;
    if (found && (folder.empty() || S_ISDIR(status.st_mode)))
        return true;
    error = "the folder " + folder.string() + " of the control token " +
            (found ? "is not a folder"
                   : errno == ENOENT ? "does not exist; make it first" : std::string("cannot be examined: ") + std::strerror(errno));
    return false;
}

// Writes the token to a file made for it beside `path`, then puts it in `path`'s place: a
// reader never sees half a token, and the file is never readable by others.
bool Write(const std::string& path, const std::string& token, std::string& error)
{
    if (!MakeFolder(path, error))
        return false;
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "cannot write the control token " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string line = token + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == ssize_t(line.size()) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write the control token " + path + ": " + std::strerror(written ? errno : savedErrno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::string ControlToken::DefaultPath()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && *config == '/')
        return std::string(config) + "/booth/control-token";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/booth/control-token";
}

std::string ControlToken::DefaultHallPath()
{
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/')
        return std::string(state) + "/booth/hall-token";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/state/booth/hall-token";
}

std::optional<std::string> ControlToken::LoadOrCreate(const std::string& path, std::string& error)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 && errno == ENOENT)
        return Renew(path, error);
    std::ifstream file(path);
    if (!file || ::access(path.c_str(), R_OK) != 0) {
        error = "cannot read the control token " + path + ": " + std::strerror(errno ? errno : EACCES);
        return std::nullopt;
    }
    std::string why;
    if (!CheckPrivateFile(path, false, why)) {
        error = "the control token file " + why;
        return std::nullopt;
    }
    std::string token;
    std::getline(file, token);
    if (!IsToken(token)) {
        error = "the control token file " + path + " holds no token (32 hexadecimal digits); make one with booth --control-new-token";
        return std::nullopt;
    }
    return token;
}

std::optional<std::string> ControlToken::Renew(const std::string& path, std::string& error)
{
    std::optional<std::string> token = RandomToken(error);
    if (!token || !Write(path, *token, error))
        return std::nullopt;
    return token;
}

bool ControlToken::Matches(const std::string& given, const std::string& token)
{
    // Every byte of the longer is looked at whatever the lengths.
    const std::size_t length = std::max(given.size(), token.size());
    unsigned char difference = given.size() == token.size() ? 0 : 1;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char a = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
        const unsigned char b = i < token.size() ? static_cast<unsigned char>(token[i]) : 0;
        difference |= a ^ b;
    }
    return difference == 0 && !token.empty();
}
