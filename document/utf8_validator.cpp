#include "document/utf8_validator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "document/utf8.h"

namespace tolvane {

void Utf8Validator::Feed(std::string_view bytes) {
    if (failed_) return;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    std::uint32_t code = 0;
    if (open_ > 0) {
        // Completes the sequence the last block ended in, then goes on as usual.
        const std::size_t length = Utf8SequenceLength(open_bytes_[0]);
        const std::size_t taken = std::min(length - open_, static_cast<std::size_t>(end - p));
        std::memcpy(open_bytes_ + open_, p, taken);
        open_ += taken;
        p += taken;
        if (open_ < length) return;
        open_ = 0;
        if (DecodeUtf8(open_bytes_, length, &code) == 0) {
            failed_ = true;
            return;
        }
    }
    while (p < end) {
        // Plain ASCII runs are the bulk of most text: skip them sixteen bytes at a time.
        while (end - p >= 16) {
            std::uint64_t words[2];
            std::memcpy(words, p, sizeof words);
            if ((words[0] | words[1]) & 0x8080808080808080ull) break;
            p += 16;
        }
        while (p < end && *p < 0x80) ++p;
        if (p == end) break;
        const std::size_t available = static_cast<std::size_t>(end - p);
        const std::size_t length = DecodeUtf8(p, available, &code);
        if (length != 0) {
            p += length;
            continue;
        }
        const std::size_t wanted = Utf8SequenceLength(*p);
        if (wanted == 0 || available >= wanted) {
            failed_ = true;
            return;
        }
        // Cut off by the end of the block: judged when the rest comes.
        std::memcpy(open_bytes_, p, available);
        open_ = available;
        return;
    }
}

}  // namespace tolvane
