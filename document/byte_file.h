#pragma once

#include <cstddef>
#include <string>

namespace tolvane {

// Files are moved in blocks of this size: large enough that a system call per block costs nothing
// next to the copy, small enough that a save needs no memory worth mentioning.
constexpr std::size_t kBlockSize = 1 << 20;

// A file open for sequential reading. Every failure raises IoFailure; the file is closed when the
// reader goes away, whatever happened.
class ByteReader {
public:
    explicit ByteReader(const std::string& name);
    ~ByteReader();
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // Reads up to `size` bytes; 0 only at the physical end of the file.
    std::size_t Read(char* data, std::size_t size);
    int fd() const { return fd_; }

private:
    std::string name_;
    int fd_ = -1;
};

}  // namespace tolvane
