#pragma once

// Internal to document/: how the bytes of a save reach a file.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/file_format.h"
#include "document/text_encoding.h"
#include "os/file.h"

namespace tolvane {

// Collects writes to an open file (not owned) into large blocks. Flush() before the data counts.
class BlockWriter {
public:
    BlockWriter(os::File& file, std::string name);
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    void Write(std::string_view bytes);
    void Flush();
    // `before` runs once, just before the first byte goes to the file.
    void BeforeFirstWrite(std::function<void()> before) { before_ = std::move(before); }
    // Bytes handed over so far.
    long long written() const { return written_; }

private:
    os::File& file_;
    std::string name_;
    std::vector<char> buffer_;
    long long written_ = 0;
    std::function<void()> before_;

    void Put(const char* data, std::size_t size);
};

// While one lives, every BlockWriter of this thread reports what it writes to `report`: how far
// the save that made it is. One per save, on the save's own thread; nothing is shared.
class WriteProgress {
public:
    using Report = std::function<void(std::uint64_t written, std::uint64_t total)>;
    WriteProgress(const Report& report, std::uint64_t total);
    ~WriteProgress();
    WriteProgress(const WriteProgress&) = delete;
    WriteProgress& operator=(const WriteProgress&) = delete;

    // `bytes` more reached the file of a writer on this thread.
    static void Wrote(std::size_t bytes);

private:
    const Report& report_;
    std::uint64_t total_;
    std::uint64_t written_ = 0;
    WriteProgress* outer_;
};

// Writes editor text in `format` and `encoding` as EncodedTextWriter does. Raises
// EditorFileFailure (NotEncodable) for a text a decoded form cannot hold, which SavePipeline
// refuses before anything is written.
void WriteFileText(BlockWriter& out, FileFormat format, std::string_view text,
                   const TextEncoding& encoding = {});

// Copies what is left of the open file `from` (named `from_name` in failures) to `to`.
void CopyRest(os::File& from, const std::string& from_name, BlockWriter& to);

}  // namespace tolvane
