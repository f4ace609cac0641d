#include "document/block_writer.h"

#include <cstring>
#include <memory>
#include <utility>

#include "document/byte_file.h"
#include "document/file_handle.h"

namespace tolvane {

BlockWriter::BlockWriter(int fd, std::string name) : fd_(fd), name_(std::move(name)) {
    buffer_.reserve(kBlockSize);
}

void BlockWriter::Write(std::string_view bytes) {
    if (bytes.empty()) return;
    last_ = static_cast<unsigned char>(bytes.back());
    written_ += static_cast<long long>(bytes.size());
    if (buffer_.size() + bytes.size() <= kBlockSize) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return;
    }
    Flush();
    if (bytes.size() >= kBlockSize) {
        WriteAll(fd_, bytes.data(), bytes.size(), name_);
    } else {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }
}

void BlockWriter::Flush() {
    if (buffer_.empty()) return;
    WriteAll(fd_, buffer_.data(), buffer_.size(), name_);
    buffer_.clear();
}

void WriteFileText(BlockWriter& out, FileFormat format, std::string_view text) {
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
        p = stop + (cr != nullptr ? 1 : 0);
    }
    // A Unix file ends with a line break; a text that has one gets no second.
    if (out.last_byte() != '\n') out.Put('\n');
}

void CopyRest(int from, const std::string& from_name, BlockWriter& to) {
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
