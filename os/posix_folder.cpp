#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "os/posix.h"

namespace tolvane::os {

Folder::~Folder() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Folder::Folder(Folder&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      device_(other.device_),
      inode_(other.inode_),
      identified_(std::exchange(other.identified_, false)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
        device_ = other.device_;
        inode_ = other.inode_;
        identified_ = std::exchange(other.identified_, false);
    }
    return *this;
}

Error Folder::Identity(std::uint64_t* device, std::uint64_t* inode) const {
    if (!identified_) {
        struct stat st {};
        if (::fstat(static_cast<int>(handle_), &st) != 0) return errno;
        device_ = static_cast<std::uint64_t>(st.st_dev);
        inode_ = static_cast<std::uint64_t>(st.st_ino);
        identified_ = true;
    }
    *device = device_;
    *inode = inode_;
    return 0;
}

Error NamesInFolder(const std::string& path, std::vector<std::string>* names) {
    DIR* const dir = ::opendir(path.c_str());
    if (dir == nullptr) return errno;
    names->clear();
    Error err = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            err = errno;
            break;
        }
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names->push_back(name);
    }
    ::closedir(dir);
    return err;
}

Error OpenFolder(const std::string& path, Folder* folder) {
    // Read access where there is some, so that a flush needs no second descriptor, which a
    // process short of them may not get just after its save; O_PATH where there is none.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == EACCES) {
        do {
            fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) return errno;
    Native::Adopt(*folder, fd);
    return 0;
}

namespace {

bool NoUnnamedFiles(int err) {
    // Old kernels answer EISDIR; file systems without the feature EOPNOTSUPP.
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

std::string ProcName(const File& file) {
    return "/proc/self/fd/" + std::to_string(Native::Fd(file));
}

// What a new file was made with, owner and group among them, which only a chown changes: its
// maker needs them, and asks no more. A file whose look failed is none the worse.
void Made(File& file) {
    struct stat st {};
    if (::fstat(Native::Fd(file), &st) == 0) Native::Made(file, InfoFromStat(st));
}

}  // namespace

// Linux only: O_TMPFILE, and naming the file later through /proc.
Error Folder::CreateUnnamed(unsigned mode, File* file) const {
    int fd;
    do {
        fd = ::openat(static_cast<int>(handle_), ".", O_TMPFILE | O_RDWR | O_CLOEXEC,
                      static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return NoUnnamedFiles(errno) ? EOPNOTSUPP : errno;
    File made;
    Native::Adopt(made, fd);
    // Without /proc it would have to stay unnamed. /proc does not come and go under a process:
    // looked at once.
    static const bool proc = ::access(ProcName(made).c_str(), F_OK) == 0;
    if (!proc) return EOPNOTSUPP;
    Made(made);
    *file = std::move(made);
    return 0;
}

Error Folder::CreateNew(const std::string& name, unsigned mode, File* file) const {
    int fd;
    do {
        fd =
            ::openat(static_cast<int>(handle_), name.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    File made;
    Native::Adopt(made, fd);
    Made(made);
    *file = std::move(made);
    return 0;
}

Error Folder::LinkUnnamed(const File& file, const std::string& name) const {
    // linkat(fd, "", ..., AT_EMPTY_PATH) would need CAP_DAC_READ_SEARCH; /proc needs nothing.
    if (::linkat(AT_FDCWD, ProcName(file).c_str(), static_cast<int>(handle_), name.c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    return errno;
}

Error Folder::AddName(const File& file, const std::string& name) const {
    // The same link through /proc that names an unnamed file: the file open, not whatever has
    // its name by now.
    return LinkUnnamed(file, name);
}

Error Folder::Rename(const std::string& from, const std::string& to) const {
    const int fd = static_cast<int>(handle_);
    return ::renameat(fd, from.c_str(), fd, to.c_str()) == 0 ? 0 : errno;
}

Error Folder::Remove(const std::string& name) const {
    return ::unlinkat(static_cast<int>(handle_), name.c_str(), 0) == 0 ? 0 : errno;
}

Error Folder::InfoOf(const std::string& name, bool follow_links, FileInfo* info) const {
    struct stat st {};
    if (::fstatat(static_cast<int>(handle_), name.c_str(), &st,
                  follow_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        return errno;
    }
    *info = InfoFromStat(st);
    return 0;
}

Error Folder::OpenForRead(const std::string& name, File* file, FileType* found) const {
    return OpenForReadAt(static_cast<int>(handle_), name, O_NOFOLLOW, Waiting::AfterOpen, file,
                         found);
}

Error Folder::OpenForWrite(const std::string& name, File* file, FileType* found) const {
    return OpenForWriteAt(static_cast<int>(handle_), name, file, found);
}

Error Folder::OpenForWrite(const std::string& name, const FileInfo& looked, File* file,
                           FileType* found) const {
    return OpenForWriteAt(static_cast<int>(handle_), name, file, found, &looked);
}

Error Folder::OpenForReadWrite(const std::string& name, File* file) const {
    return OpenForReadWriteAt(static_cast<int>(handle_), name, file);
}

Error Folder::ReadLink(const std::string& name, std::string* target) const {
    return ReadLinkAt(static_cast<int>(handle_), name, target);
}

std::string TempFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && dir[0] == '/' ? dir : "/tmp";
}

Error Folder::Flush() const {
    int rc = ::fsync(static_cast<int>(handle_));
    int err = errno;
    if (rc != 0 && err == EBADF) {
        // An O_PATH descriptor cannot be flushed; the folder is opened for reading through it.
        const int fd = ::openat(static_cast<int>(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return errno;
        rc = ::fsync(fd);
        err = errno;
        ::close(fd);
    }
    if (rc == 0 || err == EINVAL || err == ENOTSUP) return 0;
    return err;
}

Error Folder::Names(std::vector<std::string>* names) const {
    // Its own descriptor: the folder's may be O_PATH, and closedir closes what it reads.
    const int fd = ::openat(static_cast<int>(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    names->clear();
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names->push_back(name);
    }
    const int err = errno;
    ::closedir(dir);
    return err;
}

// Linux only: syncfs, which reports a write-back failure of the file system since the descriptor
// was opened (Linux 5.8 and later). It needs a descriptor that is no O_PATH one.
Error Folder::FlushFileSystem() const {
    const int fd = ::openat(static_cast<int>(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int rc = ::syncfs(fd);
    const int err = errno;
    ::close(fd);
    return rc == 0 ? 0 : err;
}

long Folder::NameLimit() const {
    const long limit = ::fpathconf(static_cast<int>(handle_), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

}  // namespace tolvane::os
