/*
 * Gathers output into blocks of kBlockSize bytes and writes them with WriteAll, reporting each to
 * the innermost WriteProgress on the calling thread. WriteFileText sends decoded encodings through
 * the encoder and otherwise writes the bytes raw, dropping carriage returns for Unix; CopyRest
 * streams the rest of a file into a writer.
 */
#include "document/block_writer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "document/byte_file.h"
#include "document/encoded_save.h"
#include "document/file_handle.h"

namespace tolvane {

namespace {

// Per thread, so parallel saves report to their own WriteProgress; nested ones chain through
// outer_.
thread_local WriteProgress* current_progress = nullptr;

}  // namespace

WriteProgress::WriteProgress(const Report& report, std::uint64_t total)
    : report_(report), total_(total), outer_(current_progress) {
    current_progress = this;
}

WriteProgress::~WriteProgress() {
    // Restores the enclosing one, so WriteProgress objects must end in reverse order of their
    // start.
    current_progress = outer_;
}

void WriteProgress::Wrote(std::size_t bytes) {
    WriteProgress* progress = current_progress;
    if (progress == nullptr || !progress->report_) return;
    progress->written_ += bytes;
    progress->report_(progress->written_, progress->total_);
}

BlockWriter::BlockWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
    buffer_.reserve(kBlockSize);
}

void BlockWriter::Write(std::string_view bytes) {
    if (bytes.empty()) return;
    // Set before any write, so last_byte covers bytes sent straight out as well as buffered ones.
    last_ = static_cast<unsigned char>(bytes.back());
    written_ += static_cast<long long>(bytes.size());
    // Bytes that fit are only buffered; otherwise the buffer is flushed first so the order of
    // bytes is kept.
    if (buffer_.size() + bytes.size() <= kBlockSize) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return;
    }
    Flush();
    if (bytes.size() >= kBlockSize) {
        // One large write would show no progress until it ends.
        for (std::size_t at = 0; at < bytes.size(); at += kBlockSize) {
            const std::size_t n = std::min(kBlockSize, bytes.size() - at);
            WriteAll(fd_, bytes.data() + at, n, name_);
            WriteProgress::Wrote(n);
        }
    } else {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
}

void BlockWriter::Flush() {
    if (buffer_.empty()) return;
    WriteAll(fd_, buffer_.data(), buffer_.size(), name_);
    WriteProgress::Wrote(buffer_.size());
    buffer_.clear();
}

void WriteFileText(BlockWriter& out, FileFormat format, std::string_view text,
                   const TextEncoding& encoding) {
    if (encoding.Decoded()) {
        WriteEncodedText(out, encoding, format, text);
        return;
    }
    if (format != FileFormat::Unix) {
        out.Write(text);
        return;
    }
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const auto* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
        const char* stop = cr != nullptr ? cr : end;
        out.Write(std::string_view(p, stop - p));
        // Example: "a\r\nb" writes "a", skips the carriage return, then writes "\nb"; every
        // carriage return is dropped, a lone one too.
        p = stop + (cr != nullptr ? 1 : 0);
    }
    // A Unix file ends with a line break; a text that has one gets no second.
    if (out.last_byte() != '\n') out.Put('\n');
}

void CopyRest(int from, const std::string& from_name, BlockWriter& to) {
    // Flushing first keeps bytes already buffered ahead of the copied ones.
    to.Flush();
    // Not value-initialised: zeroing a block per file cost more than converting small files.
    const std::unique_ptr<char[]> block(new char[kBlockSize]);
    for (;;) {
        const std::size_t n = ReadSome(from, block.get(), kBlockSize, from_name);
        if (n == 0) break;
        to.Write(std::string_view(block.get(), n));
    }
    to.Flush();
}

}  // namespace tolvane
