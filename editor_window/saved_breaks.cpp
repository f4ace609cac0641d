#include "editor_window/saved_breaks.h"

#include <cstring>

namespace tolvane {

namespace {

// Calls `each` with the offset of every `byte` in `text`; memchr keeps a 1 GB text quick.
template <class Each>
void ForEachByte(std::string_view text, char byte, Each each) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, byte, end - p));
        if (p == nullptr) return;
        each(static_cast<std::size_t>(p - begin));
    }
}

}  // namespace

LineBreakCounts BreaksAsSaved(std::string_view text, FileFormat format) {
    LineBreakCounts counts;
    if (format == FileFormat::Unix) {
        ForEachByte(text, '\n', [&](std::size_t) { ++counts.lf; });
        // The last byte written, CRs dropped, decides whether the save added an LF.
        const std::size_t last = text.find_last_not_of('\r');
        if (last == std::string_view::npos || text[last] != '\n') ++counts.lf;
        return counts;
    }
    std::uint64_t crs = 0;
    ForEachByte(text, '\r', [&](std::size_t) { ++crs; });
    ForEachByte(text, '\n', [&](std::size_t at) {
        if (at > 0 && text[at - 1] == '\r') {
            ++counts.crlf;
        } else {
            ++counts.lf;
        }
    });
    counts.cr = crs - counts.crlf;
    return counts;
}

}  // namespace tolvane
