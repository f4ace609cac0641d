#include "document/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>
#include <utility>

#include "document/io_failure.h"
#include "document/paths.h"

namespace tolvane {

namespace {

// A folder that exists yet answers ENOENT takes no new files at all (/proc, /sys): to the user,
// access is denied there, the file is not missing.
[[noreturn]] void ThrowCreateFailure(int err, const std::string& name) {
    struct stat st {};
    if (err == ENOENT && ::stat(FolderOf(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        throw IoFailure(5, err, IoMessage(5));
    }
    ThrowIoFailure(err, name);
}

bool NoUnnamedFiles(int err) {
    // Old kernels answer EISDIR; file systems without the feature EOPNOTSUPP.
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL;
}

}  // namespace

long NameLimitOf(const std::string& path) {
    const long limit = ::pathconf(FolderOf(path).c_str(), _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

NewFile::NewFile(const std::string& beside, unsigned mode)
    : folder_(FolderOf(beside)), base_(BaseName(beside)) {
    int fd;
    do {
        fd = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        file_ = FileHandle(fd);
        // Naming it later goes through /proc; without /proc it would have to stay unnamed.
        if (::access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) == 0) return;
        file_ = FileHandle();
    } else if (!NoUnnamedFiles(errno)) {
        ThrowCreateFailure(errno, folder_ + "/" + base_);
    }
    for (int attempt = 0;; ++attempt) {
        temp_name_ = UniqueName();
        do {
            fd = ::open(temp_name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        static_cast<mode_t>(mode));
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) break;
        if (errno != EEXIST || attempt == 100) {
            const int err = errno;
            temp_name_.clear();
            ThrowCreateFailure(err, folder_ + "/" + base_);
        }
    }
    file_ = FileHandle(fd);
}

NewFile::NewFile(NewFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      base_(std::move(other.base_)),
      file_(std::move(other.file_)),
      temp_name_(std::exchange(other.temp_name_, {})),
      committed_(other.committed_) {}

NewFile::~NewFile() {
    if (!committed_ && !temp_name_.empty()) ::unlink(temp_name_.c_str());
}

std::string NewFile::UniqueName() const {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    const std::string number = std::to_string(random() % 1000000000ULL);
    std::string name = "." + base_ + "." + number + ".tmp";
    // A name near the limit still gets a temporary beside it, under a shorter name.
    if (static_cast<long>(name.size()) > NameLimitOf(folder_ + "/x"))
        name = ".tolvane." + number + ".tmp";
    return folder_ + "/" + name;
}

void NewFile::LinkToTempName() {
    const std::string proc = "/proc/self/fd/" + std::to_string(file_.get());
    for (int attempt = 0;; ++attempt) {
        temp_name_ = UniqueName();
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, temp_name_.c_str(), AT_SYMLINK_FOLLOW) == 0)
            break;
        const int err = errno;
        if (err != EEXIST || attempt == 100) {
            temp_name_.clear();
            ThrowIoFailure(err, folder_ + "/" + base_);
        }
    }
}

void NewFile::Commit(const std::string& path) {
    if (temp_name_.empty()) LinkToTempName();
    if (::rename(temp_name_.c_str(), path.c_str()) != 0) ThrowIoFailure(errno, path);
    committed_ = true;
}

std::string NewFile::Keep() {
    if (temp_name_.empty()) LinkToTempName();
    committed_ = true;
    return temp_name_;
}

}  // namespace tolvane
