#include "document/editor_text.h"

#include <cstring>

namespace tolvane {

namespace {

const char* FindLineEnd(const char* from, const char* end) {
    // memchr twice beats a byte loop by far on long lines; the nearer hit wins.
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', end - from));
    const char* limit = lf != nullptr ? lf : end;
    const auto* cr = static_cast<const char*>(std::memchr(from, '\r', limit - from));
    return cr != nullptr ? cr : lf;
}

}  // namespace

void EditorTextConverter::Feed(std::string_view bytes, std::string& out) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (p == end) return;
    if (pending_cr_) {
        out.append("\r\n", 2);
        pending_cr_ = false;
        if (*p == '\n') ++p;
    }
    while (p < end) {
        const char* hit = FindLineEnd(p, end);
        if (hit == nullptr) {
            out.append(p, end - p);
            return;
        }
        out.append(p, hit - p);
        if (*hit == '\n') {
            out.append("\r\n", 2);
            p = hit + 1;
        } else if (hit + 1 == end) {
            // Whether this CR is a pair's first half is only known from the next block.
            pending_cr_ = true;
            return;
        } else {
            out.append("\r\n", 2);
            p = hit[1] == '\n' ? hit + 2 : hit + 1;
        }
    }
}

void EditorTextConverter::Finish(std::string& out) {
    if (pending_cr_) out.append("\r\n", 2);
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
