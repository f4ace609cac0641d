#pragma once

#include <cstdint>
#include <string_view>

namespace tolvane {

// Tells whether a byte stream is well-formed UTF-8 while it passes block by block, so that a
// large file is judged during its load and not read a second time. A sequence may be split across
// blocks. Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
class Utf8Validator {
public:
    void Feed(std::string_view bytes);
    // True while nothing invalid has passed and no sequence is left open.
    bool Valid() const { return !failed_ && needed_ == 0; }

private:
    bool failed_ = false;
    int needed_ = 0;            // continuation bytes still owed
    std::uint8_t low_ = 0x80;   // range of the next continuation byte, narrower after
    std::uint8_t high_ = 0xBF;  // E0, ED, F0 and F4
};

}  // namespace tolvane
