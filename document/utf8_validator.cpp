#include "document/utf8_validator.h"

#include <cstring>

namespace tolvane {

void Utf8Validator::Feed(std::string_view bytes) {
    if (failed_) return;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        if (needed_ == 0) {
            // Plain ASCII runs are the bulk of most text: skip them sixteen bytes at a time.
            while (end - p >= 16) {
                std::uint64_t words[2];
                std::memcpy(words, p, sizeof words);
                if ((words[0] | words[1]) & 0x8080808080808080ull) break;
                p += 16;
            }
            while (p < end && *p < 0x80) ++p;
            if (p == end) break;
            const unsigned char b = *p++;
            low_ = 0x80;
            high_ = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                needed_ = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                needed_ = 2;
                if (b == 0xE0) low_ = 0xA0;   // overlong
                if (b == 0xED) high_ = 0x9F;  // surrogates
            } else if (b >= 0xF0 && b <= 0xF4) {
                needed_ = 3;
                if (b == 0xF0) low_ = 0x90;   // overlong
                if (b == 0xF4) high_ = 0x8F;  // past U+10FFFF
            } else {
                failed_ = true;
                return;
            }
            continue;
        }
        const unsigned char b = *p++;
        if (b < low_ || b > high_) {
            failed_ = true;
            return;
        }
        low_ = 0x80;
        high_ = 0xBF;
        --needed_;
    }
}

}  // namespace tolvane
