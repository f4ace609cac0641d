#pragma once

#include <cstddef>
#include <string_view>

#include "document/utf8.h"

namespace tolvane {

// Tells whether a byte stream is well-formed UTF-8 while it passes block by block, so that a
// large file is judged during its load and not read a second time. A sequence may be split across
// blocks. Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
class Utf8Validator {
public:
    void Feed(std::string_view bytes);
    // True while nothing invalid has passed and no sequence is left open.
    bool Valid() const { return !failed_ && open_.Empty(); }

private:
    bool failed_ = false;
    Utf8Carry open_;
};

}  // namespace tolvane
