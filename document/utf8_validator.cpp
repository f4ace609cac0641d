#include "document/utf8_validator.h"

#include <cstdint>
#include <cstring>

#include "document/utf8.h"

namespace tolvane {

void Utf8Validator::Feed(std::string_view bytes) {
    if (failed_) return;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    std::uint32_t code = 0;
    if (!open_.Empty()) {
        // Completes the sequence the last block ended in, then goes on as usual.
        const Utf8Carry::Step step = open_.Finish(p, end, &code);
        if (step == Utf8Carry::Step::Open) return;
        if (step == Utf8Carry::Step::Invalid) {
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
        const std::size_t length = DecodeUtf8(p, static_cast<std::size_t>(end - p), &code);
        if (length != 0) {
            p += length;
            continue;
        }
        // Not UTF-8, or cut off by the end of the block and judged when the rest comes.
        if (!open_.Keep(p, end)) failed_ = true;
        return;
    }
}

}  // namespace tolvane
