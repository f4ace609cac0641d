#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "document/editor_text.h"
#include "document/failure.h"
#include "document/file_format.h"
#include "document/utf8.h"

namespace tolvane {

class ByteReader;

// How a file's bytes make its characters. Bytes is every 8-bit file (ASCII, UTF-8 with or without
// its BOM, Windows-1252, anything else): each byte is kept as it is. The others are wider code
// units, whose line breaks are the characters CR and LF, not the bytes 0D and 0A.
enum class UnitForm : std::uint8_t { Bytes, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

struct TextEncoding {
    UnitForm form = UnitForm::Bytes;
    // The file starts with the form's byte-order mark, which a save writes again.
    bool bom = false;
    // With form Bytes only: the file starts with this form's mark but does not decode losslessly
    // (half a code unit at its end, an unpaired surrogate, a code point past U+10FFFF), so it is
    // taken by its bytes.
    UnitForm damaged = UnitForm::Bytes;

    bool Decoded() const { return form != UnitForm::Bytes; }
    bool operator==(const TextEncoding& other) const {
        return form == other.form && bom == other.bom && damaged == other.damaged;
    }
    bool operator!=(const TextEncoding& other) const { return !(*this == other); }
};

// How the editor reads the text's bytes as characters. A file that is not valid UTF-8 is shown as
// Windows-1252; new and cleared documents are UTF-8. The bytes are the same either way.
enum class EditorEncoding { Utf8, Windows1252 };

// "UTF-16LE", "UTF-32BE" ...; "" for Bytes.
const char* UnitFormName(UnitForm form);

// A byte that text does not hold: NUL, or a control character other than BS, tab, LF, VT, FF,
// CR, Ctrl-Z and ESC.
inline bool IsBinaryCharacter(std::uint32_t c) {
    constexpr std::uint32_t kTextControls = (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11) |
                                            (1u << 12) | (1u << 13) | (1u << 26) | (1u << 27);
    return c < 0x20 && ((kTextControls >> c) & 1u) == 0;
}

// Whether `bytes` holds a binary byte; fast on text.
bool HoldsBinaryByte(std::string_view bytes);

// Decides how the whole of `bytes` is read.
TextEncoding DetectTextEncoding(std::string_view bytes);
// The same judged on the start of a stream that cannot be read twice (`whole` false: more may
// follow, and the start may end inside a code unit).
TextEncoding DetectTextEncodingOfStart(std::string_view start, bool whole);

// The same for the file open in `reader`, read from its start. Only a file whose first block
// carries a UTF-16 or UTF-32 mark, or the strong evidence of BOM-less UTF-16, is read to its end
// (to be sure it decodes); the reader is left at the start of the file again either way.
TextEncoding DetectTextEncoding(ByteReader& reader);

// Whether the rest of the file open in `reader`, in the decoded form `encoding`, holds the
// character CR: a byte 0D may be half of another character.
bool HoldsCrCharacter(ByteReader& reader, const TextEncoding& encoding);

// Turns the bytes of a file in a decoded form into editor text: UTF-8, every CR LF, lone LF and
// lone CR one CR LF, the mark left out. Feeds may split the file anywhere, a code unit or a
// surrogate pair included.
class EncodedTextDecoder {
public:
    // `check_only`: nothing is appended, the decoder only tells whether the bytes decode.
    explicit EncodedTextDecoder(const TextEncoding& encoding, bool check_only = false);
    // Appends the editor text of `bytes` to `out`; false on what the form cannot decode, after
    // which nothing more is decoded.
    bool Feed(std::string_view bytes, std::string& out);
    // Appends what the end of the file still owes; false when it ends inside a code unit or a
    // surrogate pair.
    bool Finish(std::string& out);

    const LineBreakCounts& counts() const { return breaks_.counts(); }

private:
    bool Decode(const unsigned char* p, std::size_t n, std::string& utf8);
    bool Check(const unsigned char* p, std::size_t n);

    UnitForm form_;
    std::size_t width_;
    std::size_t mark_left_;     // bytes of the mark still to skip
    unsigned char carry_[4]{};  // a code unit split across feeds
    std::size_t carried_ = 0;
    std::uint32_t high_ = 0;  // a high surrogate waiting for its low half
    bool failed_ = false;
    bool check_only_;
    EditorTextConverter breaks_;
};

// Turns UTF-8 into the code units of a decoded form, the mark first when the encoding has one.
// The line-break rules are not its business: EncodedTextWriter (document/file_text.h) applies
// them before. Pieces may split the text anywhere, a UTF-8 sequence included.
class EncodedTextEncoder {
public:
    explicit EncodedTextEncoder(const TextEncoding& encoding);
    // Appends the code units of `text` to `out`; false on bytes that are not UTF-8, after which
    // nothing more is encoded.
    bool Feed(std::string_view text, std::string& out);
    // Appends the mark a text that gave no piece still owes; false when a UTF-8 sequence was left
    // open.
    bool Finish(std::string& out);

private:
    // Makes room in `out` for the units of `text_size` bytes of text, the mark first when
    // nothing was written yet; returns where the next unit goes.
    char* Room(std::string& out, std::size_t text_size);
    char* Put(char* w, std::uint32_t c);

    UnitForm form_;
    bool bom_;
    bool started_ = false;
    bool failed_ = false;
    Utf8Carry open_;  // a UTF-8 sequence split across pieces
};

// Whether `text` can be written in `encoding`: always for Bytes, else when it is UTF-8.
bool EncodableIn(const TextEncoding& encoding, std::string_view text);

// "The text cannot be written in UTF-16LE: it is not valid Unicode."
EditorFileFailure NotEncodable(const TextEncoding& encoding);

}  // namespace tolvane
