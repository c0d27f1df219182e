/*
 * Builds an output under a temporary name and moves it to its final path by rename as the last
 * step. Both types choose that name at construction and expect Create, then the writes, then
 * Commit; a failure inside Commit ends in Abandon, and committed_ tells the destructor whether
 * there is still something to take away. A file gathers its data and is synced once at Commit,
 * while a folder syncs each file as it is written. StagedFolder::Commit replaces what it finds
 * without looking inside, so MayReplace has to be asked first.
 */
#include "record/StagedOutput.h"

#include "platform/base/Folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>

namespace fs = std::filesystem;

namespace {

// A name beside `path`, hidden, unique to this process and call.
std::string TemporaryBeside(const std::string& path, const char* what)
{
    // The process id keeps two running programs apart, the counter two calls within one. For
    // "out/show.gif" and "part", process 1234 gets "out/.show.gif.part-1234-0" on its first call.
    static std::atomic<int> counter{0};
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name = ".";
    name += target.filename().string();
    name += '.';
    name += what;
    name += '-';
    name += std::to_string(getpid());
    name += '-';
    name += std::to_string(counter++);
    return (folder / name).string();
}

std::string Reason(int code) { return std::strerror(code); }

// "frames/" and "frames//" name the folder "frames": the temporary names go beside it, not
// inside it. The root stays "/".
std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A rename lasts through a power failure only once the folder holding the name is synced too. Both
// Commit methods ignore the result, because the output is already in place by then.
bool SyncFolderOf(const std::string& path)
{
    const fs::path target(path);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // EINVAL means the file system cannot sync a folder at all, which is not counted as a failure.
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

// write may take fewer bytes than it was given, so the loop goes on from where it stopped. A
// signal only causes another try; a result of 0 ends the loop, which could otherwise run forever.
bool WriteAll(int fd, const void* bytes, std::size_t size)
{
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

}  // namespace

// path has been moved from, so the temporary name is made from path_. This relies on path_ being
// declared before temporary_ in the class.
StagedFile::StagedFile(std::string path) : path_(std::move(path)), temporary_(TemporaryBeside(path_, "part")) {}

StagedFile::~StagedFile()
{
    if (!committed_)
        Abandon();
}

bool StagedFile::Create(std::string& error)
{
    // O_EXCL makes the call fail if the name is already there, so an existing file is never
    // written over.
    fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error = "cannot write " + path_ + ": " + Reason(errno);
        return false;
    }
    return true;
}

bool StagedFile::Append(const void* bytes, std::size_t size, std::string& error)
{
    constexpr std::size_t kGathered = 64 * 1024;
    if (fd_ < 0) {
        error = "cannot write " + path_ + ": it was not made";
        return false;
    }
    // With 60 kB gathered, another 10 kB would pass the limit: the 60 kB go out first and the 10
    // kB start a new buffer.
    if (buffer_.size() + size > kGathered && !Flush(error))
        return false;
    // Large blocks skip the buffer. The bytes stay in order, since anything gathered plus such a
    // block exceeds the limit and was flushed just above.
    if (size >= kGathered) {
        if (!WriteAll(fd_, bytes, size)) {
            error = "cannot write " + path_ + ": " + Reason(errno);
            return false;
        }
        return true;
    }
    buffer_.append(static_cast<const char*>(bytes), size);
    return true;
}

bool StagedFile::Flush(std::string& error)
{
    // An empty buffer succeeds even without a descriptor, which Commit needs for a file that
    // Create did not make.
    if (!buffer_.empty() && (fd_ < 0 || !WriteAll(fd_, buffer_.data(), buffer_.size()))) {
        error = "cannot write " + path_ + ": " + Reason(errno);
        return false;
    }
    buffer_.clear();
    return true;
}

bool StagedFile::Commit(std::string& error)
{
    if (!Flush(error)) {
        Abandon();
        return false;
    }
    // VideoOutput lets FFmpeg write to TemporaryPath, so there is no descriptor yet. Reading
    // rights are enough for fsync, and a missing file fails here.
    if (fd_ < 0)
        fd_ = open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool synced = fd_ >= 0 && fsync(fd_) == 0;
    // Kept now because close may change errno before the message is built.
    const int syncError = errno;
    if (fd_ >= 0)
        close(fd_);
    // Reset before any Abandon below, which would otherwise close the same descriptor twice.
    fd_ = -1;
    if (!synced || std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        error = "cannot write " + path_ + ": " + Reason(synced ? errno : syncError);
        Abandon();
        return false;
    }
    committed_ = true;
    SyncFolderOf(path_);
    return true;
}

// May be called repeatedly, as happens when the destructor follows an explicit call. After a
// commit it removes nothing.
void StagedFile::Abandon()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!committed_)
        unlink(temporary_.c_str());
}

StagedFolder::StagedFolder(std::string path)
    : path_(WithoutTrailingSlashes(std::move(path))), temporary_(TemporaryBeside(path_, "part"))
{
}

StagedFolder::~StagedFolder()
{
    if (!committed_)
        Abandon();
}

bool StagedFolder::MayReplace(const std::string& path, std::string& error)
{
    std::error_code code;
    if (!fs::exists(path, code))
        return true;
    if (!fs::is_directory(path, code)) {
        error = "cannot write to --out " + path + ": it is a file, not a folder";
        return false;
    }
    // At least five digits and the whole name must match: "frame-00001.png" and "frame-100000.png"
    // pass, "frame-1.png" does not.
    static const std::regex frame("frame-[0-9]{5,}\\.png");
    for (const auto& entry : fs::directory_iterator(path, code)) {
        const std::string name = entry.path().filename().string();
        if (!(name == "timing.txt" || std::regex_match(name, frame))) {
            error = "--out " + path + " holds other files than a recording's (" + name +
                    "); give a new folder or one of an earlier recording, which is replaced whole";
            return false;
        }
    }
    // A folder that cannot be opened gives a loop without entries; without this test it would pass
    // for an empty one.
    if (code) {
        error = "cannot read --out " + path + ": " + code.message();
        return false;
    }
    return true;
}

bool StagedFolder::Create(std::string& error)
{
    const fs::path target(path_);
    std::string why;
    if (target.has_parent_path() && !MakeFolders(target.parent_path().string(), why)) {
        error = "cannot write to --out " + path_ + ": " + why;
        return false;
    }
    // mkdir fails on an existing name, so the folder filled is always a new one.
    if (mkdir(temporary_.c_str(), 0777) != 0) {
        error = "cannot write to --out " + path_ + ": " + Reason(errno);
        return false;
    }
    return true;
}

bool StagedFolder::Write(const std::string& name, const std::string& bytes, std::string& error)
{
    const std::string file = (fs::path(temporary_) / name).string();
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // Each step runs only if the one before succeeded, so errno belongs to the step that failed;
    // it is saved before close can change it.
    const bool ok = fd >= 0 && WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
    const int code = errno;
    if (fd >= 0)
        close(fd);
    if (!ok)
        error = "cannot write " + (fs::path(path_) / name).string() + ": " + Reason(code);
    return ok;
}

bool StagedFolder::Commit(std::string& error)
{
    std::error_code code;
    const std::string old = TemporaryBeside(path_, "old");
    const bool replacing = fs::exists(path_, code);
    // A rename cannot replace a folder that has files in it, so the earlier recording is first
    // moved aside under a name of its own.
    if (replacing && std::rename(path_.c_str(), old.c_str()) != 0) {
        error = "cannot replace --out " + path_ + ": " + Reason(errno);
        Abandon();
        return false;
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        // The message is made before the earlier recording is moved back, as that rename may
        // change errno.
        error = "cannot write to --out " + path_ + ": " + Reason(errno);
        if (replacing)
            std::rename(old.c_str(), path_.c_str());
        Abandon();
        return false;
    }
    committed_ = true;
    SyncFolderOf(path_);
    // The earlier recording is deleted only once the new one has its name. An error here is
    // ignored, since the output is complete.
    if (replacing)
        fs::remove_all(old, code);
    return true;
}

void StagedFolder::Abandon()
{
    // With an error code remove_all reports failure without throwing, which matters because the
    // destructor calls this. A folder that was never made is no error.
    std::error_code code;
    if (!committed_)
        fs::remove_all(temporary_, code);
}
