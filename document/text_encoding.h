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
    // With a decoded form only: how many code units do not read as a character (a surrogate
    // without its other half, a UTF-32 value past U+10FFFF, part of a unit the file's end cut
    // short). Only a file with a mark may hold them; they are kept in the editor text as they
    // are (see EncodedTextDecoder) and written back unchanged.
    std::uint64_t unreadable = 0;

    bool Decoded() const { return form != UnitForm::Bytes; }
    bool Damaged() const { return unreadable != 0; }
    bool operator==(const TextEncoding& other) const {
        return form == other.form && bom == other.bom && unreadable == other.unreadable;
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

// Decides how the whole of `bytes` is read. A mark decides the form, damaged or not. Without one,
// UTF-16 is taken only on strong evidence: at least two units; read as 8-bit text, they hold a
// NUL; read in one byte order they decode cleanly into characters text holds (no unpaired
// surrogate, no control other than those HoldsBinaryByte lets pass, no C1 control, nothing of
// the private use area, no U+FFFE or U+FFFF, no U+0A0D); more of their NUL bytes sit in the
// high half of a unit than in the low; and, unless fewer than 16 characters are past U+00FF and
// a third of all are up to it, at most three quarters of those past it are two bytes of ASCII
// text (printable, tab, CR, LF), as 8-bit text read as UTF-16 gives.
TextEncoding DetectTextEncoding(std::string_view bytes);
// The same judged on the start of a stream that cannot be read twice (`whole` false: more may
// follow, and the start may end inside a code unit).
TextEncoding DetectTextEncodingOfStart(std::string_view start, bool whole);

// The same for the file open in `reader`, read from its start. Only a file whose first block
// carries a UTF-16 or UTF-32 mark, or a NUL byte, is read to its end (to judge all of it); the
// reader is left at the start of the file again either way.
TextEncoding DetectTextEncoding(ByteReader& reader);

// Whether the rest of the file open in `reader`, in the decoded form `encoding`, holds the
// character CR: a byte 0D may be half of another character.
bool HoldsCrCharacter(ByteReader& reader, const TextEncoding& encoding);

// Turns the bytes of a file in a decoded form into editor text: UTF-8, every CR LF, lone LF and
// lone CR one CR LF, the mark left out. Feeds may split the file anywhere, a code unit or a
// surrogate pair included. What does not read as a character is kept where it is, in forms no
// UTF-8 text holds, so that EncodedTextEncoder writes the same units again:
// - a surrogate without its other half (in UTF-32 too), as UTF-8 would write that code point
//   (ED A0..BF 80..BF);
// - each byte b of a UTF-32 value past U+10FFFF as FC + (b >> 6), 80 + (b & 3F);
// - each byte b of the unit the file's end cut short as F8 + (b >> 6), 80 + (b & 3F).
// None of these holds the byte 0D or 0A, so line breaks stay the characters CR and LF.
class EncodedTextDecoder {
public:
    // `check_only`: nothing is appended, the decoder only counts what does not read.
    explicit EncodedTextDecoder(const TextEncoding& encoding, bool check_only = false);
    // Appends the editor text of `bytes` to `out`.
    void Feed(std::string_view bytes, std::string& out);
    // Appends what the end of the file still owes: a CR's break, a unit cut short, a high
    // surrogate that found no low one.
    void Finish(std::string& out);

    const LineBreakCounts& counts() const { return breaks_.counts(); }
    // Code units that did not read as characters so far, each kept as it is.
    std::uint64_t unreadable() const { return unreadable_; }

private:
    void Decode(const unsigned char* p, std::size_t n, std::string& utf8);
    void Check(const unsigned char* p, std::size_t n);

    UnitForm form_;
    std::size_t width_;
    std::size_t mark_left_;     // bytes of the mark still to skip
    unsigned char carry_[4]{};  // a code unit split across feeds
    std::size_t carried_ = 0;
    std::uint32_t high_ = 0;  // a high surrogate waiting for its low half
    std::uint64_t unreadable_ = 0;
    bool check_only_;
    EditorTextConverter breaks_;
};

// Turns UTF-8 into the code units of a decoded form, the mark first when the encoding has one;
// the units and bytes EncodedTextDecoder kept go back as they were. The line-break rules are not
// its business: EncodedTextWriter (document/file_text.h) applies them before. Pieces may split
// the text anywhere, a UTF-8 sequence included.
class EncodedTextEncoder {
public:
    explicit EncodedTextEncoder(const TextEncoding& encoding);
    // Appends the code units of `text` to `out`; false on bytes that are neither UTF-8 nor kept
    // units, after which nothing more is encoded.
    bool Feed(std::string_view text, std::string& out);
    // Appends what the end still owes: the mark of a text that gave no piece, `final_break` (LF
    // or CR LF) after the last character unless that is an LF, and bytes held back that make no
    // whole unit (they stay the last). False when a sequence was left open.
    bool Finish(std::string& out, std::string_view final_break = {});

private:
    // Makes room in `out` for the units of `text_size` bytes of text, the mark first when
    // nothing was written yet; returns where the next unit goes.
    char* Room(std::string& out, std::size_t text_size);
    char* Put(char* w, std::uint32_t c);
    // A character or kept unit, or a kept byte (`cut`: of a unit cut short).
    char* PutPiece(char* w, std::uint32_t value, bool byte, bool cut);
    // Writes the kept bytes held back.
    char* Release(char* w);

    UnitForm form_;
    bool bom_;
    bool started_ = false;
    bool failed_ = false;
    unsigned char open_[4]{};  // a sequence split across pieces
    std::size_t opened_ = 0;
    unsigned char held_[4]{};  // kept bytes that make no whole unit yet
    std::size_t held_size_ = 0;
    std::uint32_t last_ = 0;  // the last character or kept unit written
    bool any_ = false;
};

// Whether `text` can be written in `encoding`: always for Bytes, else when it is UTF-8 with the
// kept units and bytes of EncodedTextDecoder.
bool EncodableIn(const TextEncoding& encoding, std::string_view text);

// "The text cannot be written in UTF-16LE: it is not valid Unicode."
EditorFileFailure NotEncodable(const TextEncoding& encoding);

}  // namespace tolvane
