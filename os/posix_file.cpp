/*
 * The POSIX side of file.h: stat results become FileInfo, File owns a descriptor, and the opens
 * work either by name (AT_FDCWD) or relative to a folder's descriptor, which is how Folder reaches
 * the same functions. Every open here goes through OpenNoWait, so O_NONBLOCK keeps a FIFO or
 * device from holding the open. The type is then judged by fstat on the open descriptor.
 * Native::BlockingLater records the open flags, so Read and WriteAll clear O_NONBLOCK only once a
 * call answers EAGAIN. Failures come back as the errno value itself.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "os/posix.h"

namespace tolvane::os {

// Anything but a regular file, folder or link (a FIFO, socket or device) keeps FileType::Other.
FileInfo InfoFromStat(const struct stat& st) {
    FileInfo info;
    if (S_ISREG(st.st_mode)) {
        info.type = FileType::Regular;
    } else if (S_ISDIR(st.st_mode)) {
        info.type = FileType::Folder;
    } else if (S_ISLNK(st.st_mode)) {
        info.type = FileType::Link;
    }
    info.device = static_cast<std::uint64_t>(st.st_dev);
    info.inode = static_cast<std::uint64_t>(st.st_ino);
    info.links = static_cast<std::uint64_t>(st.st_nlink);
    info.size = static_cast<std::int64_t>(st.st_size);
    // Seconds and nanoseconds are folded into one count: tv_sec 2 with tv_nsec 500 gives
    // 2000000500.
    info.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    info.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    info.owner = st.st_uid;
    info.group = st.st_gid;
    // The mask drops the file type bits: st_mode 0100644 leaves 0644.
    info.mode = st.st_mode & 07777;
    return info;
}

File::~File() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// info_at_open_ is copied, not reset, but the source's at_open_ goes false, so InfoAtOpen on the
// source gives null.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      info_at_open_(other.info_at_open_),
      at_open_(std::exchange(other.at_open_, false)),
      blocking_flags_(std::exchange(other.blocking_flags_, -1)),
      made_(std::exchange(other.made_, false)) {}

// The descriptor held so far is closed before the other's is taken over.
File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
        info_at_open_ = other.info_at_open_;
        at_open_ = std::exchange(other.at_open_, false);
        blocking_flags_ = std::exchange(other.blocking_flags_, -1);
        made_ = std::exchange(other.made_, false);
    }
    return *this;
}

Error File::Close() {
    // The handle is taken first, so even a failing close leaves the File invalid and the
    // destructor never closes that number again.
    const int fd = static_cast<int>(std::exchange(handle_, -1));
    at_open_ = false;
    blocking_flags_ = -1;
    made_ = false;
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return errno;
    return 0;
}

// flock is retried while interrupted; ENOLCK and EINVAL, a file system keeping no such lock, are
// both reported as ENOTSUP.
Error File::TryLock() {
    int rc;
    do {
        rc = ::flock(static_cast<int>(handle_), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0) return 0;
    return errno == ENOLCK || errno == EINVAL ? ENOTSUP : errno;
}

bool OwnedByThisUser(const FileInfo& info) {
    return info.owner == ::geteuid();
}

namespace {

// Reads errno left by the failed call: only EAGAIN or EWOULDBLOCK with `wait` set polls, with no
// timeout, and the caller then tries again whatever poll returned.
bool WaitedFor(int fd, short event, bool wait) {
    if (!wait || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    pollfd ready{fd, event, 0};
    ::poll(&ready, 1, -1);
    return true;
}

}  // namespace

// Returns after the first successful read, however short; a result of 0 is the end of the file.
Error ReadRetrying(int fd, char* data, std::size_t size, std::size_t* got, bool wait) {
    for (;;) {
        const ssize_t n = ::read(fd, data, size);
        if (n >= 0) {
            *got = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR && !WaitedFor(fd, POLLIN, wait)) return errno;
    }
}

Error WriteRetrying(int fd, const char* data, std::size_t size, bool wait, std::size_t* written) {
    // `whole` lets `*written` count from the start: 10 bytes with a first write of 4 leave size 6
    // and `*written` 4.
    const std::size_t whole = size;
    if (written != nullptr) *written = 0;
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR || WaitedFor(fd, POLLOUT, wait)) continue;
            return errno;
        }
        // A write that makes no progress would loop for ever; the disk is as good as full.
        if (n == 0) return ENOSPC;
        data += n;
        size -= static_cast<std::size_t>(n);
        if (written != nullptr) *written = whole - size;
    }
    return 0;
}

namespace {

bool WouldWait(Error err) {
    return err == EAGAIN || err == EWOULDBLOCK;
}

}  // namespace

// No polling here: on EAGAIN, O_NONBLOCK is cleared once and the read tried once more, now
// blocking. Where nothing was recorded to clear, EAGAIN is returned.
Error File::Read(char* data, std::size_t size, std::size_t* got) {
    const int fd = static_cast<int>(handle_);
    const Error err = ReadRetrying(fd, data, size, got, false);
    if (!WouldWait(err) || !Native::MakeBlocking(*this)) return err;
    return ReadRetrying(fd, data, size, got, false);
}

// The retry resumes after what was written: 4 of 10 bytes before EAGAIN leave 6 to write from data
// + 4.
Error File::WriteAll(const char* data, std::size_t size) {
    const int fd = static_cast<int>(handle_);
    std::size_t written = 0;
    const Error err = WriteRetrying(fd, data, size, false, &written);
    if (!WouldWait(err) || !Native::MakeBlocking(*this)) return err;
    return WriteRetrying(fd, data + written, size - written, false);
}

bool Native::MakeBlocking(File& file) {
    // Swapped for -1, so O_NONBLOCK is taken off at most once per opening; the recorded open flags
    // stand in for an F_GETFL call.
    const int flags = std::exchange(file.blocking_flags_, -1);
    return flags >= 0 && ::fcntl(Fd(file), F_SETFL, flags & ~O_NONBLOCK) == 0;
}

Error File::Flush() {
    for (;;) {
        if (::fsync(static_cast<int>(handle_)) == 0) return 0;
        // EINVAL means the file does not support syncing, so there is nothing to flush.
        if (errno == EINVAL) return 0;
        if (errno != EINTR) return errno;
    }
}

Error File::Info(FileInfo* info) const {
    struct stat st {};
    if (::fstat(static_cast<int>(handle_), &st) != 0) return errno;
    *info = InfoFromStat(st);
    return 0;
}

Error File::Rewind() {
    // lseek returns the new offset, which is 0 exactly when the rewind worked.
    return ::lseek(static_cast<int>(handle_), 0, SEEK_SET) == 0 ? 0 : errno;
}

Error File::Truncate(std::uint64_t length) {
    return ::ftruncate(static_cast<int>(handle_), static_cast<off_t>(length)) == 0 ? 0 : errno;
}

namespace {

// Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
int OpenNoWait(int at, const std::string& name, int flags) {
    int fd;
    do {
        // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
        // descriptor out of child processes.
        flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
        fd = at == AT_FDCWD ? ::open(name.c_str(), flags) : ::openat(at, name.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A small file is read in one block, before any read-ahead could start.
void ReadAhead(int fd, const struct stat& st) {
#ifdef POSIX_FADV_SEQUENTIAL
    // Only files above 1 MiB (1 << 20 = 1048576 bytes) get the hint; offset 0 and length 0 cover
    // the whole file.
    if (st.st_size > (1 << 20)) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#else
    (void)fd, (void)st;
#endif
}

}  // namespace

Error OpenForReadAt(int at, const std::string& name, int extra, Waiting waiting, File* file,
                    FileType* found) {
    // With `extra` O_NOFOLLOW, a link in the last part fails the open with ELOOP.
    const int fd = OpenNoWait(at, name, O_RDONLY | extra);
    struct stat st {};
    if (fd < 0) {
        const int err = errno;
        // A socket cannot be opened at all; it is still no more than a name that is no file.
        if (err == ENXIO && ::fstatat(at, name.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode)) {
            *found = InfoFromStat(st).type;
            return kNotRegularFile;
        }
        // Without O_NOFOLLOW, ELOOP (a loop of links) is returned as it is. Likewise ENXIO is
        // returned where the look fails or finds a regular file.
        if (err == ELOOP && (extra & O_NOFOLLOW) != 0) *found = FileType::Link;
        return err == ELOOP && (extra & O_NOFOLLOW) != 0 ? kNotRegularFile : err;
    }
    // Adopted before any check, so every early return below closes the descriptor.
    File opened;
    Native::Adopt(opened, fd);
    // The type is taken from the open descriptor, so a name swapped in meanwhile cannot slip past.
    if (::fstat(fd, &st) != 0) return errno;
    const FileInfo info = InfoFromStat(st);
    *found = info.type;
    if (!S_ISREG(st.st_mode)) return kNotRegularFile;
    // With NoWait, O_NONBLOCK stays for good, so a read that would wait fails at once with EAGAIN.
    if (waiting == Waiting::AfterOpen) Native::BlockingLater(opened, O_RDONLY | extra);
    Native::Opened(opened, info);
    ReadAhead(fd, st);
    *file = std::move(opened);
    return 0;
}

Error OpenForWriteAt(int at, const std::string& name, File* file, FileType* found,
                     const FileInfo* looked) {
    FileInfo before;
    if (looked != nullptr) {
        before = *looked;
    } else {
        struct stat st {};
        if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
        before = InfoFromStat(st);
    }
    *found = before.type;
    // Checked before opening, so a name that is not a regular file is never opened at all.
    if (before.type != FileType::Regular) return kNotRegularFile;
    const int fd = OpenNoWait(at, name, O_WRONLY | O_NOFOLLOW);
    if (fd < 0) return errno;
    File opened;
    Native::Adopt(opened, fd);
    struct stat now {};
    if (::fstat(fd, &now) != 0) return errno;
    *found = InfoFromStat(now).type;
    if (!S_ISREG(now.st_mode)) return kNotRegularFile;
    // A different device or inode means the name was replaced between the look and the open;
    // EAGAIN lets the caller look again.
    if (static_cast<std::uint64_t>(now.st_dev) != before.device ||
        static_cast<std::uint64_t>(now.st_ino) != before.inode)
        return EAGAIN;
    // O_NONBLOCK only kept a FIFO from holding the open; a regular file writes as it would.
    Native::BlockingLater(opened, O_WRONLY | O_NOFOLLOW);
    Native::Opened(opened, InfoFromStat(now));
    *file = std::move(opened);
    return 0;
}

// No type check and no BlockingLater, so O_NONBLOCK stays and InfoAtOpen is null. Adopt replaces
// whatever `*file` held.
Error OpenForReadWriteAt(int at, const std::string& name, File* file) {
    const int fd = OpenNoWait(at, name, O_RDWR | O_NOFOLLOW);
    if (fd < 0) return errno;
    Native::Adopt(*file, fd);
    return 0;
}

Error ReadLinkAt(int at, const std::string& name, std::string* target) {
    // readlinkat does not add a terminator, and a result that fills the buffer may have been cut
    // off. The buffer therefore doubles until one read falls short, so a 256-byte target takes a
    // second call with 512.
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t n = ::readlinkat(at, name.c_str(), buffer.data(), buffer.size());
        if (n < 0) return errno;
        if (static_cast<std::size_t>(n) < buffer.size()) {
            target->assign(buffer.data(), static_cast<std::size_t>(n));
            return 0;
        }
        buffer.resize(buffer.size() * 2);
    }
}

Error OpenForRead(const std::string& name, Waiting waiting, File* file, FileType* found) {
    // With `extra` 0, links are followed throughout.
    return OpenForReadAt(AT_FDCWD, name, 0, waiting, file, found);
}

Error OpenForWrite(const std::string& name, File* file, FileType* found) {
    return OpenForWriteAt(AT_FDCWD, name, file, found);
}

Error OpenForReadWrite(const std::string& name, File* file) {
    return OpenForReadWriteAt(AT_FDCWD, name, file);
}

Error InfoOfPath(const std::string& name, bool follow_links, FileInfo* info) {
    struct stat st {};
    const int rc = follow_links ? ::stat(name.c_str(), &st) : ::lstat(name.c_str(), &st);
    if (rc != 0) return errno;
    *info = InfoFromStat(st);
    return 0;
}

Error ReadLink(const std::string& name, std::string* target) {
    return ReadLinkAt(AT_FDCWD, name, target);
}

Error CurrentFolder(std::string* folder) {
    std::vector<char> cwd(4096);
    // getcwd answers ERANGE while the buffer is too small; it doubles from 4096 until the name
    // fits.
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE) return errno;
        cwd.resize(cwd.size() * 2);
    }
    *folder = cwd.data();
    return 0;
}

Error SetCurrentFolder(const std::string& name) {
    return ::chdir(name.c_str()) == 0 ? 0 : errno;
}

Error ResolvedPath(const std::string& name, std::string* resolved) {
    // With a null buffer, realpath allocates the result with malloc; it is copied before std::free
    // releases it.
    char* path = ::realpath(name.c_str(), nullptr);
    if (path == nullptr) return errno;
    *resolved = path;
    std::free(path);
    return 0;
}

}  // namespace tolvane::os
