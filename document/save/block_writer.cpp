/*
 * Collects bytes into blocks of kBlockSize and writes each block to an open file, counting every
 * byte it accepts. Before each block is written, any pending one-time hook runs. After it, the
 * innermost WriteProgress alive on the calling thread is told. Progress objects therefore nest by
 * construction and must end in reverse order.
 */
#include "document/save/block_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "document/byte_file.h"
#include "document/file_text.h"
#include "document/save/file_handle.h"

namespace tolvane {

namespace {

// The innermost live WriteProgress of this thread; null when there is none.
thread_local WriteProgress* current_progress = nullptr;

}  // namespace

WriteProgress::WriteProgress(const Report& report, std::uint64_t total)
    : report_(report), total_(total), outer_(current_progress) {
    // Stacks this one over any outer one until the destructor puts that back.
    current_progress = this;
}

WriteProgress::~WriteProgress() {
    current_progress = outer_;
}

// Counts toward whichever progress is innermost, not a chosen one; one with no report counts
// nothing.
void WriteProgress::Wrote(std::size_t bytes) {
    WriteProgress* progress = current_progress;
    if (progress == nullptr || !progress->report_) return;
    progress->written_ += bytes;
    progress->report_(progress->written_, progress->total_);
}

BlockWriter::BlockWriter(os::File& file, std::string name) : file_(file), name_(std::move(name)) {
    buffer_.reserve(kBlockSize);
}

void BlockWriter::Write(std::string_view bytes) {
    if (bytes.empty()) return;
    written_ += static_cast<long long>(bytes.size());
    if (buffer_.size() + bytes.size() <= kBlockSize) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return;
    }
    Flush();
    // After the flush, bytes of a block or more bypass the buffer and go out in block-sized
    // writes.
    if (bytes.size() >= kBlockSize) {
        // One large write would show no progress until it ends.
        for (std::size_t at = 0; at < bytes.size(); at += kBlockSize) {
            const std::size_t n = std::min(kBlockSize, bytes.size() - at);
            Put(bytes.data() + at, n);
        }
    } else {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
}

void BlockWriter::Flush() {
    if (buffer_.empty()) return;
    Put(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void BlockWriter::Put(const char* data, std::size_t size) {
    // Cleared before it is called, so the hook runs at most once, even if it throws.
    if (before_) std::exchange(before_, nullptr)();
    WriteAll(file_, data, size, name_);
    WriteProgress::Wrote(size);
}

void WriteFileText(BlockWriter& out, FileFormat format, std::string_view text,
                   const TextEncoding& encoding) {
    EncodedTextWriter<BlockWriter> writer(encoding, format, out);
    if (!writer.Write(text) || !writer.Finish()) throw NotEncodable(encoding);
}

void CopyRest(os::File& from, const std::string& from_name, BlockWriter& to) {
    to.Flush();
    // Not value-initialised: zeroing a block per file cost more than converting small files.
    const std::unique_ptr<char[]> block(new char[kBlockSize]);
    for (;;) {
        // Zero marks the end of the source.
        const std::size_t n = ReadSome(from, block.get(), kBlockSize, from_name);
        if (n == 0) break;
        to.Write(std::string_view(block.get(), n));
    }
    to.Flush();
}

}  // namespace tolvane
