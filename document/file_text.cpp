#include "document/file_text.h"

namespace tolvane {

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
