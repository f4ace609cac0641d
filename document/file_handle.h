#pragma once

// Internal to document/: the POSIX side of the files a save touches. Nothing outside document/
// includes this, so descriptors and modes stay out of the public headers.
#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace tolvane {

// An open descriptor, closed when the handle goes away.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now, raising the failure of close(), which can be the first news of a failed
    // delayed write (NFS, quotas).
    void Close(const std::string& name);

private:
    int fd_ = -1;
};

// Raises IoFailure (code 5) with a second line saying that `name` is no regular file, unless it is.
void RequireRegularFile(const struct stat& st, const std::string& name);

// Proves that the effective user may write the existing regular file `name` (no link followed)
// by opening it for writing, without emptying it and without blocking. Raises IoFailure.
FileHandle OpenToWrite(const std::string& name);

// Opens the regular file `name` (links followed) for reading without blocking on a FIFO or a
// device; checks the type before opening and again on the open file. Raises IoFailure.
FileHandle OpenToRead(const std::string& name);

struct stat StatOf(int fd, const std::string& name);
// Writes all of `size` bytes at the file's offset; raises IoFailure naming `name`.
void WriteAll(int fd, const char* data, std::size_t size, const std::string& name);
std::size_t ReadSome(int fd, char* data, std::size_t size, const std::string& name);
void SyncFile(int fd, const std::string& name);
// Flushes the folder holding `name`, so that a rename in it survives a power cut. Returns the
// errno of a failure, 0 on success; file systems that cannot flush a folder count as success.
int SyncFolderOf(const std::string& name);

}  // namespace tolvane
