#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

#include "document/io_failure.h"

namespace tolvane {

// Files are moved in blocks of this size: large enough that a system call per block costs nothing
// next to the copy, small enough that a save needs no memory worth mentioning.
constexpr std::size_t kBlockSize = 1 << 20;

// Raised for a name that is no regular file: a FIFO or a device can block the window for good or
// never end, and a folder or a socket holds no text.
class NotRegularFile : public IoFailure {
public:
    explicit NotRegularFile(const std::string& name);
};

// A regular file open for sequential reading. Every failure raises IoFailure (NotRegularFile for
// anything else the name may stand for); the file is closed when the reader goes away, whatever
// happened. Opening never waits for anybody.
class ByteReader {
public:
    explicit ByteReader(const std::string& name);
    ~ByteReader();
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // Reads up to `size` bytes; 0 only at the physical end of the file.
    std::size_t Read(char* data, std::size_t size);
    // Hands the rest of the file to `consume` in blocks of at most kBlockSize bytes, each valid
    // during its call only. True at the end of the file, false as soon as `consume` says stop.
    bool ForEachBlock(const std::function<bool(std::string_view)>& consume);
    int fd() const { return fd_; }

private:
    std::string name_;
    int fd_ = -1;
};

// A file open for writing, buffered in blocks. Nothing is reported done until Close() returns:
// the destructor of a writer that was not closed closes it silently, for failure paths.
class ByteWriter {
public:
    // Creates `name`, which must not exist yet, with `mode` as filtered by the umask.
    static ByteWriter CreateNew(const std::string& name, mode_t mode);
    // Opens `name` for writing and empties it, creating it when missing.
    static ByteWriter OpenTruncated(const std::string& name);

    ByteWriter(ByteWriter&& other) noexcept;
    ByteWriter& operator=(ByteWriter&&) = delete;
    ByteWriter(const ByteWriter&) = delete;
    ~ByteWriter();

    void Write(std::string_view bytes);
    void Put(char byte);
    // Writes the buffer and forces the file's data to the disk.
    void Sync();
    void Close();
    int fd() const { return fd_; }
    // The last byte handed to Write or Put, or -1 when none was.
    int last_byte() const { return last_; }

private:
    ByteWriter(std::string name, int fd);
    void Drain();
    void WriteAll(const char* data, std::size_t size);

    std::string name_;
    int fd_ = -1;
    std::vector<char> buffer_;
    int last_ = -1;
};

}  // namespace tolvane
