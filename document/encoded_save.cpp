/*
 * Encodes editor text through EncodedTextEncoder in pieces, writing each piece's bytes to the
 * BlockWriter and then whatever Finish yields; NotEncodable is the failure raised whenever the
 * encoder refuses.
 */
#include "document/encoded_save.h"

#include <string>

#include "document/byte_file.h"
#include "document/io_failure.h"

namespace tolvane {

EditorFileFailure NotEncodable(const TextEncoding& encoding) {
    return EditorFileFailure(std::string("The text cannot be written in ") +
                             UnitFormName(encoding.form) + ": it is not valid Unicode.");
}

void WriteEncodedText(BlockWriter& out, const TextEncoding& encoding, FileFormat format,
                      std::string_view text) {
    EncodedTextEncoder encoder(encoding, format);
    std::string bytes;
    // A quarter block of text is at most a block of UTF-32.
    constexpr std::size_t kPiece = kBlockSize / 4;
    bytes.reserve(4 * kPiece + 16);
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
        bytes.clear();
        // A refusal here leaves the bytes of earlier pieces already written to `out`.
        if (!encoder.Feed(text.substr(at, kPiece), bytes)) throw NotEncodable(encoding);
        out.Write(bytes);
    }
    bytes.clear();
    // Finish can still refuse, with the same failure as a piece.
    if (!encoder.Finish(bytes)) throw NotEncodable(encoding);
    out.Write(bytes);
}

}  // namespace tolvane
