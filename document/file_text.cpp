#include "document/file_text.h"

namespace tolvane {

bool SaveWouldChange(FileFormat format, const LineBreakCounts& breaks, std::string_view text,
                     const TextEncoding& encoding) {
    return SaveWouldChange(format, breaks, LastTextByte(encoding, text, '\0'));
}

char LastTextByte(const TextEncoding& encoding, std::string_view piece, char before) {
    std::size_t size = piece.size();
    if (encoding.Decoded()) {
        // A byte of a unit cut short is F8..FB and a continuation byte, a pair no other editor
        // text holds.
        const auto kept_at = [&piece](std::size_t at) {
            const auto lead = static_cast<unsigned char>(piece[at]);
            const auto next = static_cast<unsigned char>(piece[at + 1]);
            return lead >= 0xF8 && lead <= 0xFB && (next & 0xC0) == 0x80;
        };
        while (size >= 2 && kept_at(size - 2)) size -= 2;
    }
    return size == 0 ? before : piece[size - 1];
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
