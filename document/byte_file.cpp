#include "document/byte_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "document/io_failure.h"

namespace tolvane {

NotRegularFile::NotRegularFile(const std::string& name)
    : IoFailure(5, 0, "Cannot open file \"" + FullPath(name) + "\". Not a regular file") {}

ByteReader::ByteReader(const std::string& name) : name_(name) {
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come. The type is
    // taken from the open descriptor, so a name swapped in meanwhile cannot slip past.
    do {
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd_ < 0 && errno == EINTR);
    struct stat st {};
    if (fd_ < 0) {
        const int err = errno;
        // A socket cannot be opened at all; it is still no more than a name that is no file.
        if (err == ENXIO && ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            throw NotRegularFile(name);
        }
        ThrowIoFailure(err, name);
    }
    if (::fstat(fd_, &st) != 0) {
        const int err = errno;
        ::close(fd_);
        fd_ = -1;
        ThrowIoFailure(err, name);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw NotRegularFile(name);
    }
    // O_NONBLOCK stays: reads of a regular file ignore it, and a pseudo-file that would wait for
    // data (/proc/kmsg) fails at once instead.
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

ByteReader::~ByteReader() {
    if (fd_ >= 0) ::close(fd_);
}

std::size_t ByteReader::Read(char* data, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd_, data, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) ThrowIoFailure(errno, name_);
    }
}

void ByteReader::Rewind() {
    if (::lseek(fd_, 0, SEEK_SET) != 0) ThrowIoFailure(errno, name_);
}

bool ByteReader::ForEachBlock(const std::function<bool(std::string_view)>& consume) {
    // Not value-initialised: zeroing a block per file cost more than converting small files.
    const std::unique_ptr<char[]> block(new char[kBlockSize]);
    for (;;) {
        const std::size_t n = Read(block.get(), kBlockSize);
        if (n == 0) return true;
        if (!consume(std::string_view(block.get(), n))) return false;
    }
}

}  // namespace tolvane
