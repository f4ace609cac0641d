#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "document/failure.h"
#include "document/file_identity.h"
#include "os/file.h"

namespace tolvane {

// Files are moved in blocks of this size: large enough that a system call per block costs nothing
// next to the copy, small enough that a save needs no memory worth mentioning.
constexpr std::size_t kBlockSize = 1 << 20;

// A regular file open for sequential reading. Every failure raises IoFailure (NotRegularFile for
// anything else the name may stand for); the file is closed when the reader goes away, whatever
// happened. Opening never waits for anybody.
class ByteReader {
public:
    explicit ByteReader(const std::string& name);
    // Reads the regular file `file`, already open and checked, nothing read from it yet; `name`
    // is what failures show.
    ByteReader(os::File file, std::string name);
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // Reads up to `size` bytes; 0 only at the physical end of the file.
    std::size_t Read(char* data, std::size_t size);
    // Hands the rest of the file to `consume` in blocks of at most kBlockSize bytes, each valid
    // during its call only. True at the end of the file, false as soon as `consume` says stop.
    bool ForEachBlock(const std::function<bool(std::string_view)>& consume);
    // Of the open file, whatever its name stands for by now.
    FileIdentity identity() const;
    // Of the open file as it was opened, before the first read: a change since then shows in
    // what identity() says at the end.
    FileIdentity identity_at_open() const;
    // Back to the first byte, for a second look at a file the first one could not judge.
    void Rewind();
    // Back to the first byte where `start` is every byte read so far: the next reads give them
    // again from memory, then go on in the file where they stopped, or, `at_end`, find its end
    // there without asking (a file that grew meanwhile changed while it was read).
    void Replay(std::string_view start, bool at_end);
    // The open file itself, for what is done with it after the read.
    os::File& file() { return file_; }

private:
    std::string name_;
    os::File file_;
    std::string replay_;
    std::size_t replayed_ = 0;
    bool ended_ = false;
    std::uint64_t from_file_ = 0;  // bytes the file gave since its start
};

}  // namespace tolvane
