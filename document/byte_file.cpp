#include "document/byte_file.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool ByteReader::ForEachBlock(const std::function<bool(std::string_view)>& consume) {
    const auto block = std::make_unique<char[]>(kBlockSize);
    for (;;) {
        const std::size_t n = Read(block.get(), kBlockSize);
        if (n == 0) return true;
        if (!consume(std::string_view(block.get(), n))) return false;
    }
}

ByteWriter::ByteWriter(std::string name, int fd) : name_(std::move(name)), fd_(fd) {
    buffer_.reserve(kBlockSize);
}

ByteWriter::ByteWriter(ByteWriter&& other) noexcept
    : name_(std::move(other.name_)),
      fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      last_(other.last_) {}

ByteWriter::~ByteWriter() {
    if (fd_ >= 0) ::close(fd_);
}

ByteWriter ByteWriter::CreateNew(const std::string& name, mode_t mode) {
    int fd;
    do {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) ThrowIoFailure(errno, name);
    return ByteWriter(name, fd);
}

ByteWriter ByteWriter::OpenTruncated(const std::string& name) {
    int fd;
    do {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) ThrowIoFailure(errno, name);
    return ByteWriter(name, fd);
}

void ByteWriter::WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowIoFailure(errno, name_);
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void ByteWriter::Drain() {
    if (buffer_.empty()) return;
    WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void ByteWriter::Write(std::string_view bytes) {
    if (bytes.empty()) return;
    last_ = static_cast<unsigned char>(bytes.back());
    if (buffer_.size() + bytes.size() <= kBlockSize) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return;
    }
    Drain();
    if (bytes.size() >= kBlockSize) {
        WriteAll(bytes.data(), bytes.size());
    } else {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
}

void ByteWriter::Put(char byte) { Write(std::string_view(&byte, 1)); }

void ByteWriter::Sync() {
    Drain();
    for (;;) {
        if (::fsync(fd_) == 0) return;
        if (errno != EINTR) ThrowIoFailure(errno, name_);
    }
}

void ByteWriter::Close() {
    Drain();
    const int fd = std::exchange(fd_, -1);
    // A failing close can be the first news of a failed delayed write (NFS, quotas).
    if (::close(fd) != 0 && errno != EINTR) ThrowIoFailure(errno, name_);
}

}  // namespace tolvane
