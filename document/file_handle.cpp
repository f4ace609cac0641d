/*
 * Wraps POSIX descriptors in a move-only owner and opens, reads, writes and flushes regular files,
 * turning a failing errno into a thrown IoFailure that names the file. Opening checks the type by
 * path first, with lstat for writing and stat for reading. It then opens with O_NONBLOCK so that a
 * FIFO put in place cannot stall the open. Checked repeats the type test on the descriptor,
 * compares device and inode with the path check, and only then clears O_NONBLOCK. Open, read,
 * write and fsync retry on EINTR, while SyncFolderOf reports an errno rather than throwing.
 */
#include "document/file_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "document/io_failure.h"
#include "document/paths.h"

namespace tolvane {

// Errors from close are dropped here; Close is the way to learn of them.
FileHandle::~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
}

// The moved-from handle gets -1, so its destructor closes nothing and the descriptor is closed
// once.
FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this check a self-move would close the descriptor it keeps.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void FileHandle::Close(const std::string& name) {
    // The handle is emptied before close, so it is invalid even when this throws; EINTR is neither
    // retried nor reported.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) ThrowIoFailure(errno, name);
}

void RequireRegularFile(const struct stat& st, const std::string& name) {
    if (S_ISREG(st.st_mode)) return;
    // A folder gives EISDIR; anything else that is not regular, such as a FIFO, a device or a link
    // seen by lstat, gives EINVAL.
    const int err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    throw IoFailure(5, err, IoMessage(5), "\"" + FullPath(name) + "\" is not a regular file.")
        .OnPath(name);
}

namespace {

int OpenRetrying(const std::string& name, int flags) {
    int fd;
    do {
        fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Checked on the open file too: the name may have been given to another file in between.
FileHandle Checked(int fd, const struct stat& before, const std::string& name) {
    FileHandle handle(fd);
    const struct stat now = StatOf(fd, name);
    RequireRegularFile(now, name);
    if (now.st_dev != before.st_dev || now.st_ino != before.st_ino) ThrowIoFailure(EAGAIN, name);
    // O_NONBLOCK only kept a FIFO from holding the open; a regular file reads as it would.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return handle;
}

}  // namespace

FileHandle OpenToWrite(const std::string& name) {
    struct stat st {};
    // lstat sees a symbolic link itself, so RequireRegularFile refuses it, and O_NOFOLLOW refuses
    // one that appears before the open.
    if (::lstat(name.c_str(), &st) != 0) ThrowIoFailure(errno, name);
    RequireRegularFile(st, name);
    // No O_TRUNC: the open proves write access without emptying the file.
    const int fd = OpenRetrying(name, O_WRONLY | O_NOFOLLOW);
    if (fd < 0) ThrowIoFailure(errno, name);
    return Checked(fd, st, name);
}

FileHandle OpenToRead(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) ThrowIoFailure(errno, name);
    RequireRegularFile(st, name);
    const int fd = OpenRetrying(name, O_RDONLY);
    if (fd < 0) ThrowIoFailure(errno, name);
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    return Checked(fd, st, name);
}

struct stat StatOf(int fd, const std::string& name) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) ThrowIoFailure(errno, name);
    return st;
}

void WriteAll(int fd, const char* data, std::size_t size, const std::string& name) {
    while (size > 0) {
        // A short write advances and loops: with 10 bytes, a write of 4 leaves 6 to go from data +
        // 4.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowIoFailure(errno, name);
        }
        // A write that makes no progress would loop for ever; the disk is as good as full.
        if (n == 0) ThrowIoFailure(ENOSPC, name);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

std::size_t ReadSome(int fd, char* data, std::size_t size, const std::string& name) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        // Returns 0 at end of file and a short count as it is; the caller loops for more.
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) ThrowIoFailure(errno, name);
    }
}

void SyncFile(int fd, const std::string& name) {
    for (;;) {
        if (::fsync(fd) == 0) return;
        // EINVAL: a file with no disk behind it (/proc, /sys), which has nothing to flush.
        if (errno == EINVAL) return;
        if (errno != EINTR) ThrowIoFailure(errno, name);
    }
}

int SyncFolderOf(const std::string& name) {
    const int fd = ::open(FolderOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened reports its errno and is not counted as flushed.
    if (fd < 0) return errno;
    const int rc = ::fsync(fd);
    // errno is saved before close, which could overwrite it.
    const int err = errno;
    ::close(fd);
    if (rc == 0 || err == EINVAL || err == ENOTSUP) return 0;
    return err;
}

}  // namespace tolvane
