#pragma once

// The one reading of UTF-8 that the loader, the search and the error texts share: overlong
// forms, surrogates and code points past U+10FFFF are not UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tolvane {

// How many bytes the sequence that `lead` starts has; 0 for a byte that starts none.
inline std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Decodes the sequence at `p`, of which `available` bytes are there: its length, with its code
// point in `*code_point`, or 0 when no well-formed sequence starts there.
inline std::size_t DecodeUtf8(const unsigned char* p, std::size_t available,
                              std::uint32_t* code_point) {
    const std::size_t length = Utf8SequenceLength(p[0]);
    if (length == 0 || available < length) return 0;
    if (length == 1) {
        *code_point = p[0];
        return 1;
    }
    static constexpr unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    std::uint32_t code = p[0] & kLeadBits[length];
    for (std::size_t i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (p[i] & 0x3Fu);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000)) return 0;
    if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    *code_point = code;
    return length;
}

// A sequence that the end of one block cut off, finished from the start of the next: how every
// reader that takes its text block by block carries UTF-8 over a block's end.
class Utf8Carry {
public:
    enum class Step { Open, Decoded, Invalid };

    bool Empty() const { return size_ == 0; }

    // Takes what the carried sequence still lacks from `p` (up to `end`), moving `p` past it:
    // Open while the block ends before the sequence does, else whether it decoded (its code point
    // in `*code_point`). Only while not Empty.
    Step Finish(const unsigned char*& p, const unsigned char* end, std::uint32_t* code_point) {
        const std::size_t length = Utf8SequenceLength(bytes_[0]);
        const std::size_t taken = std::min(length - size_, static_cast<std::size_t>(end - p));
        std::memcpy(bytes_ + size_, p, taken);
        size_ += taken;
        p += taken;
        if (size_ < length) return Step::Open;
        size_ = 0;
        return DecodeUtf8(bytes_, length, code_point) == 0 ? Step::Invalid : Step::Decoded;
    }

    // Keeps the bytes from `p` to `end`, where DecodeUtf8 found no sequence: true when they are
    // the start of one that the block's end cut off, false when they are not UTF-8 at all.
    bool Keep(const unsigned char* p, const unsigned char* end) {
        const std::size_t available = static_cast<std::size_t>(end - p);
        const std::size_t wanted = Utf8SequenceLength(*p);
        if (wanted == 0 || available >= wanted) return false;
        std::memcpy(bytes_, p, available);
        size_ = available;
        return true;
    }

private:
    unsigned char bytes_[4] = {};
    std::size_t size_ = 0;
};

}  // namespace tolvane
