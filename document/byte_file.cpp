#include "document/byte_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "document/io_failure.h"

namespace tolvane {

ByteReader::ByteReader(const std::string& name) : name_(name) {
    do {
        fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) ThrowIoFailure(errno, name);
    // A folder opens for reading here, though it is no file to read; say so at once.
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        ThrowIoFailure(EISDIR, name);
    }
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

}  // namespace tolvane
