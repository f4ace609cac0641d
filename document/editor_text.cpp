#include "document/editor_text.h"

#include <cstring>

namespace tolvane {

namespace {

// The next `byte` at or after `from`, or `end`.
const char* Next(const char* from, const char* end, char byte) {
    const auto* hit = static_cast<const char*>(std::memchr(from, byte, end - from));
    return hit != nullptr ? hit : end;
}

}  // namespace

void EditorTextConverter::Feed(std::string_view bytes, std::string& out) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (p == end) return;
    if (pending_cr_) {
        out.append("\r\n", 2);
        pending_cr_ = false;
        if (*p == '\n') {
            ++counts_.crlf;
            ++p;
        } else {
            ++counts_.cr;
        }
    }
    // The next CR and the next LF are each searched for again only once passed, so a block of
    // lone CRs (or of long LF lines) is scanned once, not once per break.
    const char* cr = Next(p, end, '\r');
    const char* lf = Next(p, end, '\n');
    while (p < end) {
        const char* hit = cr < lf ? cr : lf;
        out.append(p, hit - p);
        if (hit == end) return;
        if (*hit == '\n') {
            ++counts_.lf;
            p = hit + 1;
        } else if (hit + 1 == end) {
            // Whether this CR is a pair's first half is only known from the next block.
            pending_cr_ = true;
            return;
        } else if (hit[1] == '\n') {
            ++counts_.crlf;
            p = hit + 2;
        } else {
            ++counts_.cr;
            p = hit + 1;
        }
        out.append("\r\n", 2);
        if (cr < p) cr = Next(p, end, '\r');
        if (lf < p) lf = Next(p, end, '\n');
    }
}

void EditorTextConverter::Finish(std::string& out) {
    if (pending_cr_) {
        out.append("\r\n", 2);
        ++counts_.cr;
    }
    pending_cr_ = false;
}

std::string FileBytesToEditorText(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 16);
    EditorTextConverter converter;
    converter.Feed(bytes, out);
    converter.Finish(out);
    return out;
}

}  // namespace tolvane
