// Files in wider code units: how they are recognised, read as editor text and written back, and
// the files that only look like them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "document/byte_file.h"
#include "document/detect.h"
#include "document/save_pipeline.h"
#include "document/text_encoding.h"
#include "document/text_loader.h"
#include "tests/test_files.h"

namespace tolvane {
namespace {

using namespace std::string_literals;
using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// ASCII text (and code points given as \u in a u32string) in the units of `form`.
std::string Units(UnitForm form, const std::u32string& text) {
    std::string out;
    // Only the two big-endian forms write the high byte first; every other form, the UTF-16LE and
    // UTF-32LE ones included, writes the low byte first.
    const bool big = form == UnitForm::Utf16BE || form == UnitForm::Utf32BE;
    const auto unit = [&](std::uint32_t u, int width) {
        for (int i = 0; i < width; ++i) {
            // For a two-byte unit, big-endian puts shift 8 first and little-endian puts shift 0
            // first. So U+010D becomes 0D 01 in UTF-16LE and 01 0D in UTF-16BE.
            const int shift = big ? 8 * (width - 1 - i) : 8 * i;
            out += static_cast<char>((u >> shift) & 0xFF);
        }
    };
    // In the UTF-32 forms each code point is one four-byte unit. In the UTF-16 forms only code
    // points from 0x10000 up become a pair, so a lone \xD800 or \xDC00 in the input is written as
    // one unit, which is how the cases build unpaired surrogates.
    for (const char32_t c : text) {
        if (form == UnitForm::Utf32LE || form == UnitForm::Utf32BE) {
            unit(c, 4);
        } else if (c >= 0x10000) {
            // U+1F600 minus 0x10000 is 0xF600. Its top bits (0x3D) give the high unit D83D and its
            // low ten bits (0x200) give the low unit DE00.
            unit(0xD800 + ((c - 0x10000) >> 10), 2);
            unit(0xDC00 + ((c - 0x10000) & 0x3FF), 2);
        } else {
            unit(c, 2);
        }
    }
    return out;
}

std::string Le(const std::u32string& text) {
    return Units(UnitForm::Utf16LE, text);
}
std::string Be(const std::u32string& text) {
    return Units(UnitForm::Utf16BE, text);
}
// The UTF-32 marks hold NUL bytes, so they are built with an explicit length of 4. A constructor
// from a plain C string would stop at the first NUL.
const std::string kLeMark = "\xFF\xFE", kBeMark = "\xFE\xFF";
const std::string kLe32Mark("\xFF\xFE\0\0", 4), kBe32Mark("\0\0\xFE\xFF", 4);

// Collects every piece of text the loader hands over, in order, and ignores the second argument of
// Append.
class StringSink : public TextSink {
public:
    void Append(std::string_view text, std::uint64_t) override { text_.append(text); }
    std::string text_;
};

// Pairs what ReadEditorText reports (encoding, break counts) with the editor text it sent to the
// sink.
struct Loaded {
    LoadedText loaded;
    std::string text;
};

// The text is copied out of the sink after ReadEditorText returns, so it holds everything the load
// appended.
Loaded Load(const std::string& name) {
    StringSink sink;
    Loaded result;
    result.loaded = ReadEditorText(name, sink);
    result.text = sink.text_;
    return result;
}

// Every call writes to the same "saved" target in the folder, so a second call replaces the first.
// NoSync is used, and the bytes are read straight back for comparison.
std::string Saved(const TempFolder& folder, const std::string& text, const TextEncoding& encoding,
                  FileFormat format) {
    SaveRequest request;
    request.target = folder / "saved";
    request.format = format;
    request.text = text;
    request.encoding = encoding;
    request.durability = Durability::NoSync;
    SavePipeline(request);
    return ReadBytes(request.target);
}

// Short names for the unit forms, so the case tables stay readable.
constexpr UnitForm B = UnitForm::Bytes, LE = UnitForm::Utf16LE, BE = UnitForm::Utf16BE,
                   LE32 = UnitForm::Utf32LE, BE32 = UnitForm::Utf32BE;

// One file through detection, the load, and a save in each format. `pc` and `unix_bytes` are
// the bytes each save writes; for a file read by its bytes they follow the byte rules.
struct Case {
    const char* what;
    std::string file;
    // Compared against what detection and the load report. An empty {} means the file is read by
    // its bytes, and a third value counts the damaged units kept, for example 3 in the case with
    // two lone surrogates and an odd 0D byte.
    TextEncoding encoding;
    std::string text;  // the editor text
    // Counts in the order CR LF, LF, lone CR. The mixed case "a\r\nb\nc\rd\r" gives {1, 1, 2}.
    LineBreakCounts breaks;
    std::string pc;
    std::string unix_bytes;
};

std::vector<Case> Cases() {
    // Shared by the two BOM-less multi-line cases: a CR LF file and an LF file load to the same
    // editor text, with CR LF for each break.
    const std::string english = "the quick brown fox\r\njumps over the lazy dog\r\n";
    return {
        {"UTF-16LE with a mark, CR LF",
         kLeMark + Le(U"a\r\nb\r\n"),
         {LE, true},
         "a\r\nb\r\n",
         {2, 0, 0},
         kLeMark + Le(U"a\r\nb\r\n"),
         kLeMark + Le(U"a\nb\n")},
        {"UTF-16BE with a mark, LF, no final break",
         kBeMark + Be(U"a\nb"),
         {BE, true},
         "a\r\nb",
         {0, 1, 0},
         kBeMark + Be(U"a\r\nb"),
         kBeMark + Be(U"a\nb\n")},
        {"UTF-16LE without a mark",
         Le(U"the quick brown fox\r\njumps over the lazy dog\r\n"),
         {LE, false},
         english,
         {2, 0, 0},
         Le(U"the quick brown fox\r\njumps over the lazy dog\r\n"),
         Le(U"the quick brown fox\njumps over the lazy dog\n")},
        {"UTF-16BE without a mark, LF",
         Be(U"the quick brown fox\njumps over the lazy dog\n"),
         {BE, false},
         english,
         {0, 2, 0},
         Be(U"the quick brown fox\r\njumps over the lazy dog\r\n"),
         Be(U"the quick brown fox\njumps over the lazy dog\n")},
        {"UTF-32LE",
         kLe32Mark + Units(LE32, U"x\r\ny\u00e9\r\n"),
         {LE32, true},
         "x\r\ny\xc3\xa9\r\n",
         {2, 0, 0},
         kLe32Mark + Units(LE32, U"x\r\ny\u00e9\r\n"),
         kLe32Mark + Units(LE32, U"x\ny\u00e9\n")},
        {"UTF-32BE",
         kBe32Mark + Units(BE32, U"x\ny\n"),
         {BE32, true},
         "x\r\ny\r\n",
         {0, 2, 0},
         kBe32Mark + Units(BE32, U"x\r\ny\r\n"),
         kBe32Mark + Units(BE32, U"x\ny\n")},
        {"mixed breaks, a lone CR at the very end",
         kLeMark + Le(U"a\r\nb\nc\rd\r"),
         {LE, true},
         "a\r\nb\r\nc\r\nd\r\n",
         {1, 1, 2},
         kLeMark + Le(U"a\r\nb\r\nc\r\nd\r\n"),
         kLeMark + Le(U"a\nb\nc\nd\n")},
        {"a surrogate pair and a NUL character",
         kLeMark + Le(U"\U0001F600\0\n"s),
         {LE, true},
         "\xf0\x9f\x98\x80\0\r\n"s,
         {0, 1, 0},
         kLeMark + Le(U"\U0001F600\0\r\n"s),
         kLeMark + Le(U"\U0001F600\0\n"s)},
        // U+010D and U+0D0A hold the bytes 0D and 0A and are no line breaks.
        {"0D and 0A bytes that are no breaks",
         kLeMark + Le(U"\u010d\u0d0a\n"),
         {LE, true},
         "\xc4\x8d\xe0\xb4\x8a\r\n",
         {0, 1, 0},
         kLeMark + Le(U"\u010d\u0d0a\r\n"),
         kLeMark + Le(U"\u010d\u0d0a\n")},
        {"a mark and nothing else", kLeMark, {LE, true}, "", {}, kLeMark, kLeMark + Le(U"\n")},
        {"a UTF-32 mark and nothing else",
         kLe32Mark,
         {LE32, true},
         "",
         {},
         kLe32Mark,
         kLe32Mark + Units(LE32, U"\n")},
        // FF FE 00 00 starts UTF-32LE; where that does not decode, a UTF-16LE NUL does.
        {"a UTF-16LE mark followed by U+0000",
         kLeMark + Le(U"\0AB\n"s),
         {LE, true},
         "\0AB\r\n"s,
         {0, 1, 0},
         kLeMark + Le(U"\0AB\r\n"s),
         kLeMark + Le(U"\0AB\n"s)},
        // Damaged files keep every unit where it was; the Unix save's final LF goes before a
        // unit cut short, which stays the last.
        {"half a code unit at the end",
         kLeMark + Le(U"ab") + "c",
         {LE, true, 1},
         "ab\xF9\xA3",
         {},
         kLeMark + Le(U"ab") + "c",
         kLeMark + Le(U"ab\n") + "c"},
        {"an unpaired surrogate",
         kBeMark + Be(U"a") + "\xD8\x00"s + Be(U"\n"),
         {BE, true, 1},
         "a\xED\xA0\x80\r\n",
         {0, 1, 0},
         kBeMark + Be(U"a") + "\xD8\x00"s + Be(U"\r\n"),
         kBeMark + Be(U"a") + "\xD8\x00"s + Be(U"\n")},
        {"lone surrogates among CR LF breaks, and an odd 0D byte at the end",
         kLeMark + Le(U"one\r\n\xDC00two\xD800\r\n") + "\x0D",
         {LE, true, 3},
         "one\r\n\xED\xB0\x80two\xED\xA0\x80\r\n\xF8\x8D",
         {2, 0, 0},
         kLeMark + Le(U"one\r\n\xDC00two\xD800\r\n") + "\x0D",
         kLeMark + Le(U"one\n\xDC00two\xD800\n") + "\x0D"},
        {"a high surrogate before another, big-endian",
         kBeMark + Be(U"\xD800\U0001F600\n"),
         {BE, true, 1},
         "\xED\xA0\x80\xF0\x9F\x98\x80\r\n",
         {0, 1, 0},
         kBeMark + Be(U"\xD800\U0001F600\r\n"),
         kBeMark + Be(U"\xD800\U0001F600\n")},
        {"a UTF-32 code point past U+10FFFF",
         kBe32Mark + "\0\x11\0\0"s,
         {BE32, true, 1},
         "\xFC\x80\xFC\x91\xFC\x80\xFC\x80",
         {},
         kBe32Mark + "\0\x11\0\0"s,
         kBe32Mark + "\0\x11\0\0"s + Units(BE32, U"\n")},
        {"a UTF-32 surrogate, no UTF-16 either",
         kLe32Mark + "\0\xD8\0\0"s,
         {LE32, true, 1},
         "\xED\xA0\x80",
         {},
         kLe32Mark + "\0\xD8\0\0"s,
         kLe32Mark + "\0\xD8\0\0"s + Units(LE32, U"\n")},
        {"UTF-32 cut short after an LF",
         kBe32Mark + Units(BE32, U"a\r\n") + "\x00\x0A"s,
         {BE32, true, 1},
         "a\r\n\xF8\x80\xF8\x8A",
         {1, 0, 0},
         kBe32Mark + Units(BE32, U"a\r\n") + "\x00\x0A"s,
         kBe32Mark + Units(BE32, U"a\n") + "\x00\x0A"s},
        {"an 8-bit file with a few NULs",
         "a\0b\0c\0d\0 and then some plain text\n"s,
         {},
         "a\0b\0c\0d\0 and then some plain text\r\n"s,
         {0, 1, 0},
         "a\0b\0c\0d\0 and then some plain text\r\n"s,
         "a\0b\0c\0d\0 and then some plain text\n"s},
        {"BOM-less UTF-16 of two units",
         Le(U"a\n"),
         {LE, false},
         "a\r\n",
         {0, 1, 0},
         Le(U"a\r\n"),
         Le(U"a\n")},
        {"BOM-less UTF-16 of one unit is too little to tell",
         Le(U"a"),
         {},
         "a\0"s,
         {},
         "a\0"s,
         "a\0\n"s},
        {"BOM-less UTF-16 with an unpaired surrogate stays bytes",
         Le(U"text \xDC00\n"),
         {},
         FileBytesToEditorText(Le(U"text \xDC00\n")),
         {0, 1, 0},
         FileBytesToEditorText(Le(U"text \xDC00\n")),
         Le(U"text \xDC00\n") + "\n"},
        {"BOM-less UTF-16 holding a NUL character",
         Le(U"long enough text\0\n"s),
         {},
         FileBytesToEditorText(Le(U"long enough text\0\n"s)),
         {0, 1, 0},
         FileBytesToEditorText(Le(U"long enough text\0\n"s)),
         Le(U"long enough text\0\n"s) + "\n"},
        {"UTF-8 with its mark stays bytes",
         "\xEF\xBB\xBFhi\n",
         {},
         "\xEF\xBB\xBFhi\r\n",
         {0, 1, 0},
         "\xEF\xBB\xBFhi\r\n",
         "\xEF\xBB\xBFhi\n"},
    };
}

// For each case, the checks are detection from bytes, detection of the format from the file, the
// load's text and counts, then a PC save and a Unix save. Both saves start from what the load
// returned, not from the case's own fields.
TEST(Utf16Files, LoadAndSaveByTheirCharacters) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        WriteBytes(folder / "in", c.file);
        // Detection here sees only the bytes in memory; the load below reads the file from disk
        // and must agree with it.
        EXPECT_EQ(DetectTextEncoding(c.file), c.encoding);
        // The format is PC when the file holds any CR LF or lone CR, and Unix otherwise. So "a\nb"
        // and the cases with no break at all count as Unix.
        EXPECT_EQ(DetectFileFormat(folder / "in"),
                  c.breaks.crlf + c.breaks.cr > 0 ? FileFormat::PC : FileFormat::Unix);
        const Loaded loaded = Load(folder / "in");
        EXPECT_EQ(loaded.loaded.encoding, c.encoding);
        EXPECT_EQ(loaded.text, c.text);
        EXPECT_EQ(loaded.loaded.breaks.crlf, c.breaks.crlf);
        EXPECT_EQ(loaded.loaded.breaks.lf, c.breaks.lf);
        EXPECT_EQ(loaded.loaded.breaks.cr, c.breaks.cr);
        // As the cases show, the PC save keeps a missing final break missing ("a\r\nb"). The Unix
        // save ends the text with an LF, even for a file that is only a mark.
        EXPECT_EQ(Saved(folder, loaded.text, loaded.loaded.encoding, FileFormat::PC), c.pc);
        EXPECT_EQ(Saved(folder, loaded.text, loaded.loaded.encoding, FileFormat::Unix),
                  c.unix_bytes);
    }
}

TEST(Utf16Files, AnyFeedSplitDecodesAlike) {
    // The text ends with a lone CR, which is the one break the counts below expect as a lone CR.
    const std::u32string clean = U"caf\u00e9\r\n\U0001F600 x\r\ny\r";
    // Same text with an unpaired low surrogate first and an unpaired high surrogate before a CR
    // LF.
    const std::u32string damaged = U"\xDC00caf\u00e9\r\n\U0001F600 x\xD800\r\ny\r";
    const struct {
        TextEncoding encoding;
        std::string file;
        std::string encoded;  // the editor text in units again: the lone CR became CR LF
    } files[] = {
        {{LE, true}, kLeMark + Le(clean), kLeMark + Le(clean + U"\n")},
        {{BE, true}, kBeMark + Be(damaged) + "Z", kBeMark + Be(damaged + U"\n") + "Z"},
        {{LE32, true},
         kLe32Mark + Units(LE32, damaged) + "\0\0\x11\0Z"s,
         kLe32Mark + Units(LE32, damaged + U"\n") + "\0\0\x11\0Z"s},
    };
    for (const auto& f : files) {
        std::string whole;
        // Reference result: the whole file fed in one call, then finished.
        EncodedTextDecoder at_once(f.encoding);
        at_once.Feed(f.file, whole);
        at_once.Finish(whole);
        // Pieces of 1 to 5 bytes cut the two- and four-byte units, the surrogate pairs and the CR
        // LF pairs at every offset.
        for (std::size_t piece = 1; piece <= 5; ++piece) {
            SCOPED_TRACE(piece);
            EncodedTextDecoder decoder(f.encoding);
            std::string text;
            for (std::size_t at = 0; at < f.file.size(); at += piece) {
                decoder.Feed(f.file.substr(at, piece), text);
            }
            decoder.Finish(text);
            EXPECT_EQ(text, whole);
            // The final "y\r" is the only lone CR, and it counts once however the feed is cut.
            EXPECT_EQ(decoder.counts().cr, 1u);
            EXPECT_EQ(decoder.unreadable(), at_once.unreadable());
            // And back, in pieces that split UTF-8 sequences and kept units.
            EncodedTextEncoder encoder(f.encoding);
            std::string bytes;
            for (std::size_t at = 0; at < text.size(); at += piece) {
                // Feed and Finish report success as a bool. Every piece here must succeed, since
                // the text came from the decoder.
                ASSERT_TRUE(encoder.Feed(text.substr(at, piece), bytes));
            }
            ASSERT_TRUE(encoder.Finish(bytes));
            // The encoder writes the editor text's CR LF as it stands. The final lone CR, loaded
            // as CR LF, therefore comes back as CR LF, which is the U"\n" appended in `encoded`.
            EXPECT_EQ(bytes, f.encoded);
        }
    }
}

// Plain UTF-8 of each code point with no check for surrogates or values past U+10FFFF. The callers
// pass only valid characters. U+00E9 gives C3 A9.
std::string Utf8(const std::u32string& text) {
    std::string out;
    for (const char32_t c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Each line is followed by the break, so each file holds exactly two breaks of one kind, matching
// the counts in `kinds`.
std::u32string Lines(const std::u32string& first, const std::u32string& second,
                     const std::u32string& line_break) {
    return first + line_break + second + line_break;
}

// BOM-less UTF-16 in scripts whose units are seldom ASCII is found by where its NUL bytes sit
// and by its decoding cleanly, in either byte order, with each kind of line break.
TEST(Utf16Files, BomLessTextInOtherScripts) {
    const struct {
        const char* script;
        std::u32string first, second;
    } scripts[] = {
        {"Greek", U"\u039a\u03b1\u03bb\u03b7\u03bc\u03ad\u03c1\u03b1",
         U"\u03ba\u03cc\u03c3\u03bc\u03b5"},
        {"Cyrillic", U"\u041f\u0440\u0438\u0432\u0435\u0442", U"\u043c\u0438\u0440"},
        // Each \u010d is the bytes 0D 01 in UTF-16LE.
        {"Czech", U"\u010d\u010d\u010d N", U"\u010d\u010d\u010d N"},
        {"Hebrew", U"\u05e9\u05dc\u05d5\u05dd", U"\u05e2\u05d5\u05dc\u05dd"},
        // U+4E00 and U+4E0A hold the bytes 00 and 0A in their low half.
        {"CJK", U"\u4f60\u597d\u4e16\u754c\u4e00\u4e8c\u4e09", U"\u4e0a\u4e0b"},
        // Both units are two bytes of ASCII text ("lI", "[W").
        {"short CJK", U"\u6c49\u5b57", U"\u6c49\u5b57"},
        {"Korean", U"\uc548\ub155\ud558\uc138\uc694", U"\uc138\uacc4"},
        {"kana", U"\u3053\u3093\u306b\u3061\u306f", U"\u30ab\u30bf\u30ab\u30ca"},
        {"emoji", U"\U0001F600\U0001F389", U"\U0001F44D"},
    };
    const struct {
        const char* name;
        std::u32string line_break;
        LineBreakCounts breaks;
    } kinds[] = {{"LF", U"\n", {0, 2, 0}}, {"CR LF", U"\r\n", {2, 0, 0}}, {"CR", U"\r", {0, 0, 2}}};
    for (const auto& s : scripts) {
        for (const auto& k : kinds) {
            // Every script and break kind is written in both byte orders, each without a mark.
            for (const UnitForm form : {LE, BE}) {
                SCOPED_TRACE(std::string(s.script) + ", " + k.name + ", " + UnitFormName(form));
                const std::u32string text = Lines(s.first, s.second, k.line_break);
                const std::string file = Units(form, text);
                TempFolder folder;
                WriteBytes(folder / "in", file);
                // The load and saves below assume the detected encoding, so a wrong detection
                // stops this combination.
                ASSERT_EQ(DetectTextEncoding(file), (TextEncoding{form, false}));
                const Loaded loaded = Load(folder / "in");
                EXPECT_EQ(loaded.loaded.encoding, (TextEncoding{form, false}));
                // Whatever the file's break, the editor text holds CR LF after each line.
                EXPECT_EQ(loaded.text, Utf8(Lines(s.first, s.second, U"\r\n")));
                EXPECT_EQ(loaded.loaded.breaks.lf, k.breaks.lf);
                EXPECT_EQ(loaded.loaded.breaks.crlf, k.breaks.crlf);
                EXPECT_EQ(loaded.loaded.breaks.cr, k.breaks.cr);
                const FileFormat found = DetectFileFormat(folder / "in");
                // Only files whose breaks are LF come out as Unix; CR LF and lone CR files both
                // come out as PC.
                EXPECT_EQ(found, k.breaks.lf > 0 ? FileFormat::Unix : FileFormat::PC);
                const std::string pc =
                    Saved(folder, loaded.text, loaded.loaded.encoding, FileFormat::PC);
                const std::string unix_bytes =
                    Saved(folder, loaded.text, loaded.loaded.encoding, FileFormat::Unix);
                EXPECT_EQ(pc, Units(form, Lines(s.first, s.second, U"\r\n")));
                EXPECT_EQ(unix_bytes, Units(form, Lines(s.first, s.second, U"\n")));
                // Saved unchanged in the format found, a file of one kind of break is as it was.
                if (k.breaks.cr == 0) {
                    // Lone CR files are left out of this check, because both saves write them with
                    // CR LF or LF, never CR.
                    EXPECT_EQ(found == FileFormat::PC ? pc : unix_bytes, file);
                }
            }
        }
    }
}

// 8-bit files, NUL bytes and control bytes included, are never taken for UTF-16. Each is of
// an even length, as UTF-16 would be.
TEST(Utf16Files, EightBitFilesStayBytes) {
    const struct {
        const char* what;
        std::string file;
    } files[] = {
        {"Windows-1252", "\x93quoted\x94 caf\xe9 \x80 100 na\xefve!\r\n"},
        {"Latin-1 with a NUL", "Gr\xfc\xdf Gott\0 caf\xe9 na\xefve\n"s},
        {"Latin-1 with NULs at odd places only", "caf\xe9\0 na\xef\0ve\0 \xe0 la\0 mode\0\n"s},
        {"Latin-1 with NULs at both",
         "Gr\xfc\xdf"
         "e aus K\xf6ln\0 und M\xfcnchen\0\r\n"s},
        {"names ended by NULs at odd places", "./abc.txt\0./def.txt\0./xyz.log\0./uvw.dat\0"s},
        {"ASCII with a NUL at an odd place", "text with a NUL\0 at an odd place\r\n"s},
        {"a NUL and CR LF", "a\0\r\n"s},
        {"records padded with NULs", "name\0\0\0\0value\0\0\0"s},
        {"an ELF header",
         "\x7f"
         "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0\x01\0\0\0"s},
        {"a PNG header", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0"s},
        {"a gzip header", "\x1f\x8b\x08\0\0\0\0\0\0\x03\xed\xbd\x07`\x1cI"s},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        // Each file has an even length, so a length rule alone cannot tell these apart from
        // UTF-16.
        ASSERT_EQ(f.file.size() % 2, 0u);
        TempFolder folder;
        WriteBytes(folder / "in", f.file);
        // An empty TextEncoding is the result for files read by their bytes.
        EXPECT_EQ(DetectTextEncoding(f.file), TextEncoding{});
        const Loaded loaded = Load(folder / "in");
        EXPECT_EQ(loaded.loaded.encoding, TextEncoding{});
        EXPECT_EQ(loaded.text, FileBytesToEditorText(f.file));
        // A PC save with the byte encoding writes back the editor text's bytes, as
        // FileBytesToEditorText gave them.
        EXPECT_EQ(Saved(folder, loaded.text, {}, FileFormat::PC), FileBytesToEditorText(f.file));
    }
}

// Larger than a read block, with a surrogate pair and a CR LF pair cut by the block's end.
TEST(Utf16Files, PairsCutByTheReadBlockSurvive) {
    TempFolder folder;
    std::u32string text;
    // With the mark's two bytes, the emoji starts at byte 2 + 2 * units_before, which is
    // kBlockSize - 2. Its four bytes are therefore split two and two across the block's end. With
    // a block of 16 bytes, units_before would be 6 and the mark and x's would fill 14 bytes.
    const std::size_t units_before = (kBlockSize - 2) / 2 - 1;  // the mark takes one unit
    text.append(units_before, U'x');
    text += U"\U0001F600\r\n";
    text.append(units_before - 4, U'y');
    text += U"\r\n";
    const std::string file = kLeMark + Le(text);
    // Confirms the split the arithmetic above aims for before anything is loaded.
    ASSERT_EQ(file.substr(kBlockSize - 2, 4), Le(U"\U0001F600"));
    WriteBytes(folder / "big", file);
    const Loaded loaded = Load(folder / "big");
    ASSERT_EQ(loaded.loaded.encoding, (TextEncoding{LE, true}));
    EXPECT_EQ(loaded.loaded.breaks.crlf, 2u);
    // Each x is one byte of editor text, so the emoji's UTF-8 starts at index units_before.
    EXPECT_EQ(loaded.text.substr(units_before, 6), "\xf0\x9f\x98\x80\r\n");
    // The PC save must give back the whole file byte for byte, so the split pair and breaks come
    // through intact.
    EXPECT_EQ(Saved(folder, loaded.text, loaded.loaded.encoding, FileFormat::PC), file);

    // The same cut at a CR LF pair.
    std::u32string breaks(units_before, U'x');
    breaks += U"\r\nz\n";
    const std::string cut = kLeMark + Le(breaks);
    ASSERT_EQ(cut.substr(kBlockSize - 2, 4), Le(U"\r\n"));
    WriteBytes(folder / "cut", cut);
    const Loaded cut_loaded = Load(folder / "cut");
    // A CR LF cut by the block's end is still one CR LF, not a lone CR followed by an LF.
    EXPECT_EQ(cut_loaded.loaded.breaks.crlf, 1u);
    EXPECT_EQ(cut_loaded.loaded.breaks.lf, 1u);
    EXPECT_EQ(cut_loaded.loaded.breaks.cr, 0u);
}

// BOM-less evidence must hold for the whole file, not only the block it was first seen in.
TEST(Utf16Files, EvidenceThatFailsLaterLeavesTheFileBytes) {
    TempFolder folder;
    // kBlockSize / 2 units make exactly one block of "a\0" pairs, which looks like BOM-less
    // UTF-16LE. It is followed by a block and a half of 8-bit text with no NUL bytes.
    std::string file = Le(std::u32string(kBlockSize / 2, U'a'));
    file += std::string(3 * kBlockSize / 2, 'b');  // 8-bit text after a block of "a\0"
    WriteBytes(folder / "f", file);
    const Loaded loaded = Load(folder / "f");
    EXPECT_EQ(loaded.loaded.encoding, TextEncoding{});
    // The file holds no CR or LF, so the editor text is the file's bytes unchanged.
    EXPECT_EQ(loaded.text, file);

    // A damaged unit far into a marked file is counted and kept.
    std::string marked = kLeMark + Le(std::u32string(kBlockSize, U'a')) + Le(U"\xDC00");
    WriteBytes(folder / "m", marked);
    const Loaded damaged = Load(folder / "m");
    // The third value counts the one damaged unit found past the first block.
    EXPECT_EQ(damaged.loaded.encoding, (TextEncoding{LE, true, 1}));
    EXPECT_EQ(damaged.text, std::string(kBlockSize, 'a') + "\xED\xB0\x80");
    // The kept unit's bytes in the editor text become the same unit again in the PC save.
    EXPECT_EQ(Saved(folder, damaged.text, damaged.loaded.encoding, FileFormat::PC), marked);
}

TEST(Utf16Files, InPlaceSaveWritesTheUnits) {
    TempFolder folder;
    const std::string file = kBeMark + Be(U"one\r\ntwo\r\n");
    WriteBytes(folder / "f", file);
    // A second hard link to the same file. It shows the saved bytes only if the save writes into
    // that file rather than putting a new file in its place.
    ASSERT_EQ(::link((folder / "f").c_str(), (folder / "link").c_str()), 0);
    const Loaded loaded = Load(folder / "f");
    SaveRequest request;
    request.target = folder / "f";
    // With a backup source, the old bytes are expected in "f.bak".
    request.backup_source = folder / "f";
    request.format = FileFormat::Unix;
    request.text = loaded.text;
    request.encoding = loaded.loaded.encoding;
    SavePipeline(request);
    // The Unix save turns each CR LF of the loaded text into LF, in the file's own units and mark.
    EXPECT_EQ(ReadBytes(folder / "link"), kBeMark + Be(U"one\ntwo\n"));
    EXPECT_EQ(ReadBytes(folder / "f.bak"), file);
}

TEST(Utf16Files, TextThatIsNotUtf8IsRefusedBeforeAnythingIsWritten) {
    // A byte no UTF-8 holds, and kept units that lost a byte to an edit.
    for (const char* text : {"bad \xff byte", "a kept unit \xED\xA0 cut", "a kept byte cut \xF9"}) {
        SCOPED_TRACE(text);
        TempFolder folder;
        WriteBytes(folder / "f", kLeMark + Le(U"kept\n"));
        SaveRequest request;
        request.target = folder / "f";
        request.backup_source = folder / "f";
        request.text = text;
        request.encoding = {LE, true, 1};
        // Each text is refused with EditorFileFailure. The target keeps its bytes and no backup
        // file is made.
        EXPECT_THROW(SavePipeline(request), EditorFileFailure);
        EXPECT_EQ(ReadBytes(folder / "f"), kLeMark + Le(U"kept\n"));
        EXPECT_FALSE(testing::Exists(folder / "f.bak"));
    }
}

TEST(BinaryBytes, TheControlBytesTextHolds) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        // Bytes counted as text: everything from 0x20 up (0x7F and all high bytes included), 8
        // through 13, 0x1A and 0x1B. Every other control byte, NUL included, counts as binary.
        const bool text = byte >= 0x20 || byte == 8 || byte == 9 || byte == 10 || byte == 11 ||
                          byte == 12 || byte == 13 || byte == 0x1A || byte == 0x1B;
        // "sixteen bytes of" is 16 bytes, so this checks the byte at index 16; the next check puts
        // it first.
        const std::string at_end = "sixteen bytes of" + std::string(1, static_cast<char>(byte));
        // The byte value is streamed into the failure message, so a failing byte can be
        // identified.
        EXPECT_EQ(HoldsBinaryByte(at_end), !text) << byte;
        EXPECT_EQ(HoldsBinaryByte(std::string(1, static_cast<char>(byte)) + "and more text"), !text)
            << byte;
    }
}

}  // namespace
}  // namespace tolvane
