#pragma once
#include <string>

// Outputs that are whole or absent. A file is written under a temporary name in its own
// folder (so the final rename stays on one file system), flushed to disk, then renamed into
// place; a folder of frames is filled under a temporary name beside it and renamed into place
// once complete. Files are made with the user's umask (0666 masked), as any file the user
// makes. Whatever is abandoned is taken away.

class StagedFile {
public:
    explicit StagedFile(std::string path);
    ~StagedFile();  // abandons what was not committed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    const std::string& Path() const { return path_; }
    // The temporary name the output is written under.
    const std::string& TemporaryPath() const { return temporary_; }
    // Makes the temporary file, empty; false (with `error`) when it cannot be made.
    bool Create(std::string& error);
    // Writes bytes at the end of the temporary file made by Create; small writes are gathered
    // (up to 64 kB) and go out together, at the latest on Commit.
    bool Append(const void* bytes, std::size_t size, std::string& error);
    // Flushes the temporary file to disk (reopening it when another writer made it), renames
    // it into place and flushes the folder; false (with `error`, the file taken away) when any
    // step fails.
    bool Commit(std::string& error);
    void Abandon();

private:
    bool Flush(std::string& error);

    std::string path_, temporary_;
    int fd_ = -1;
    bool committed_ = false;
    std::string buffer_;
};

// A folder of files that replaces `path` whole. When `path` exists, it must be a folder of a
// former recording (only frame-NNNNN.png and timing.txt in it): it is replaced whole, so that
// no frame of an earlier, longer run stays behind; any other folder is refused.
class StagedFolder {
public:
    explicit StagedFolder(std::string path);
    ~StagedFolder();  // abandons what was not committed
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    // Whether `path` may be written; false with `error` saying why in one line.
    static bool MayReplace(const std::string& path, std::string& error);
    // Makes the temporary folder.
    bool Create(std::string& error);
    // Writes a whole file of the folder, flushed to disk.
    bool Write(const std::string& name, const std::string& bytes, std::string& error);
    bool Commit(std::string& error);
    void Abandon();

private:
    std::string path_, temporary_;
    bool committed_ = false;
};
