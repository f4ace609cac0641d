#pragma once

// Git's own test of whether a file is text, which decides what `text=auto` normalises (git's
// convert.c, gather_stats and convert_is_binary, unchanged since git 2.10): a lone CR or a NUL
// makes it binary, and so does one control byte for every 128 printable ones or fewer. Git
// looks at the file's bytes, whatever their encoding, so a UTF-16 file with a NUL byte is binary.
#include <cstdint>
#include <string_view>

namespace tolvane {

class GitTextTest {
public:
    // The file's next bytes, split anywhere.
    void Feed(std::string_view bytes);
    // Already binary whatever follows: a NUL or a lone CR was seen.
    bool Decided() const { return nul_ || lone_cr_; }
    // Once every byte was fed.
    bool Binary() const;

private:
    std::uint64_t printable_ = 0;
    std::uint64_t nonprintable_ = 0;
    bool nul_ = false;
    bool lone_cr_ = false;
    bool cr_pending_ = false;  // the last byte fed was a CR
    unsigned char last_ = 0;
};

}  // namespace tolvane
