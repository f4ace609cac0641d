#include "document/byte_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "document/failure.h"

namespace tolvane {

ByteReader::ByteReader(const std::string& name) : name_(name) {
    // O_NONBLOCK stays: reads of a regular file ignore it, and a pseudo-file that would wait for
    // data (/proc/kmsg) fails at once instead.
    os::FileType found = os::FileType::Other;
    const os::Error err = os::OpenForRead(name, os::Waiting::NoWait, &file_, &found);
    if (err == os::kNotRegularFile) throw NotRegularFile(NotRegularFile::When::Opening, name);
    if (err != 0) ThrowIoFailure(err, name);
}

ByteReader::ByteReader(os::File file, std::string name)
    : name_(std::move(name)), file_(std::move(file)) {}

std::size_t ByteReader::Read(char* data, std::size_t size) {
    if (replayed_ < replay_.size()) {
        const std::size_t n = std::min(size, replay_.size() - replayed_);
        std::memcpy(data, replay_.data() + replayed_, n);
        replayed_ += n;
        if (replayed_ == replay_.size()) std::string().swap(replay_), replayed_ = 0;
        return n;
    }
    if (ended_) return 0;
    std::size_t got = 0;
    if (const os::Error err = file_.Read(data, size, &got)) ThrowIoFailure(err, name_);
    from_file_ += got;
    // A read short of what was asked that reaches the size the file was opened with is at its
    // end: no read more to find it. A file that grows meanwhile changed while it was read, which
    // the identity at the end tells.
    const os::FileInfo* opened = file_.InfoAtOpen();
    if (got < size && opened != nullptr && opened->size > 0 &&
        from_file_ == static_cast<std::uint64_t>(opened->size))
        ended_ = true;
    return got;
}

FileIdentity ByteReader::identity() const {
    return IdentityOfOpenFile(file_);
}

FileIdentity ByteReader::identity_at_open() const {
    const os::FileInfo* opened = file_.InfoAtOpen();
    return opened != nullptr ? IdentityOfInfo(*opened) : identity();
}

void ByteReader::Rewind() {
    std::string().swap(replay_);
    replayed_ = 0;
    ended_ = false;
    from_file_ = 0;
    if (const os::Error err = file_.Rewind()) ThrowIoFailure(err, name_);
}

void ByteReader::Replay(std::string_view start, bool at_end) {
    replay_.assign(start);
    replayed_ = 0;
    ended_ = at_end;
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
