#include "document/file_text.h"

#include <cstddef>
#include <cstdint>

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

bool SaveWouldChange(FileFormat format, const LineBreakCounts& breaks, std::string_view text) {
    return SaveWouldChange(format, breaks, text.empty() ? '\0' : text.back());
}

bool SaveWouldChange(FileFormat format, const LineBreakCounts& breaks, char last) {
    return SaveWouldChange(format, TextEnd::Saved, breaks, last == '\0', last);
}

bool SaveWouldChange(FileFormat format, TextEnd end, const LineBreakCounts& breaks, bool empty,
                     char last) {
    // PC writes the CR LF of the editor text, so only a file with nothing but CR LF stays; Unix
    // writes LF, so only a file with nothing but LF stays, and then only when it ends as asked.
    const bool other_breaks = format == FileFormat::PC ? breaks.lf != 0 || breaks.cr != 0
                                                       : breaks.crlf != 0 || breaks.cr != 0;
    if (other_breaks) return true;
    switch (end) {
        case TextEnd::Saved:
            return format == FileFormat::Unix && last != '\n';
        case TextEnd::OneBreak:
            return !empty && last != '\n';
        case TextEnd::Kept:
            break;
    }
    return false;
}

FileFormat FormatOfBreaks(const LineBreakCounts& breaks) {
    return breaks.crlf > 0 || breaks.cr > 0 ? FileFormat::PC : FileFormat::Unix;
}

}  // namespace tolvane
