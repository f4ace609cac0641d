#include "document/git_text.h"

namespace tolvane {

void GitTextTest::Feed(std::string_view bytes) {
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (cr_pending_) {
            cr_pending_ = false;
            // CR LF is a line break like LF; neither counts as printable or not.
            if (c == '\n') {
                last_ = c;
                continue;
            }
            lone_cr_ = true;
        }
        last_ = c;
        if (c == '\r') {
            cr_pending_ = true;
        } else if (c == '\n') {
        } else if (c == 127) {
            ++nonprintable_;
        } else if (c >= 32 || c == '\b' || c == '\t' || c == '\033' || c == '\014') {
            ++printable_;
        } else {
            nul_ = nul_ || c == 0;
            ++nonprintable_;
        }
    }
}

bool GitTextTest::Binary() const {
    if (nul_ || lone_cr_ || cr_pending_) return true;
    // A Ctrl-Z at the very end is the old mark of a file's end, no control byte.
    const std::uint64_t nonprintable = nonprintable_ - (last_ == 0x1A ? 1 : 0);
    return (printable_ >> 7) < nonprintable;
}

}  // namespace tolvane
