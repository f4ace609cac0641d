#include "document/file_text.h"

namespace tolvane {

bool SaveWouldChange(FileFormat format, const LineBreakCounts& breaks, std::string_view text) {
    return SaveWouldChange(format, breaks, text.empty() ? '\0' : text.back());
}

bool SaveWouldChange(FileFormat format, const LineBreakCounts& breaks, char last) {
    // PC writes the CR LF of the editor text, so only a file with nothing but CR LF stays; Unix
    // writes LF, so only a file with nothing but LF that ends with one stays.
    if (format == FileFormat::PC) return breaks.lf != 0 || breaks.cr != 0;
    return breaks.crlf != 0 || breaks.cr != 0 || last != '\n';
}

FileFormat FormatOfBreaks(const LineBreakCounts& breaks) {
    return breaks.crlf > 0 || breaks.cr > 0 ? FileFormat::PC : FileFormat::Unix;
}

}  // namespace tolvane
