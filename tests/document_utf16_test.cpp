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
    const bool big = form == UnitForm::Utf16BE || form == UnitForm::Utf32BE;
    const auto unit = [&](std::uint32_t u, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = big ? 8 * (width - 1 - i) : 8 * i;
            out += static_cast<char>((u >> shift) & 0xFF);
        }
    };
    for (const char32_t c : text) {
        if (form == UnitForm::Utf32LE || form == UnitForm::Utf32BE) {
            unit(c, 4);
        } else if (c >= 0x10000) {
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
const std::string kLeMark = "\xFF\xFE", kBeMark = "\xFE\xFF";
const std::string kLe32Mark("\xFF\xFE\0\0", 4), kBe32Mark("\0\0\xFE\xFF", 4);

class StringSink : public TextSink {
public:
    void Append(std::string_view text, std::uint64_t) override { text_.append(text); }
    std::string text_;
};

struct Loaded {
    LoadedText loaded;
    std::string text;
};

Loaded Load(const std::string& name) {
    StringSink sink;
    Loaded result;
    result.loaded = ReadEditorText(name, sink);
    result.text = sink.text_;
    return result;
}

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

constexpr UnitForm B = UnitForm::Bytes, LE = UnitForm::Utf16LE, BE = UnitForm::Utf16BE,
                   LE32 = UnitForm::Utf32LE, BE32 = UnitForm::Utf32BE;

// One file through detection, the load, and a save in each format. `pc` and `unix_bytes` are
// the bytes each save writes; for a file read by its bytes they follow the byte rules.
struct Case {
    const char* what;
    std::string file;
    TextEncoding encoding;
    std::string text;  // the editor text
    LineBreakCounts breaks;
    std::string pc;
    std::string unix_bytes;
};

std::vector<Case> Cases() {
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
        {"half a code unit at the end",
         kLeMark + Le(U"ab") + "c",
         {B, false, LE},
         kLeMark + "a\0b\0c"s,
         {},
         kLeMark + "a\0b\0c"s,
         kLeMark + "a\0b\0c\n"s},
        {"an unpaired surrogate",
         kBeMark + Be(U"a") + "\xD8\x00"s + Be(U"\n"),
         {B, false, BE},
         kBeMark + "\0a\xD8\0\0\r\n"s,
         {0, 1, 0},
         kBeMark + "\0a\xD8\0\0\r\n"s,
         kBeMark + "\0a\xD8\0\0\n"s},
        {"a UTF-32 code point past U+10FFFF",
         kBe32Mark + "\0\x11\0\0"s,
         {B, false, BE32},
         kBe32Mark + "\0\x11\0\0"s,
         {},
         kBe32Mark + "\0\x11\0\0"s,
         kBe32Mark + "\0\x11\0\0\n"s},
        {"a UTF-32 surrogate, no UTF-16 either",
         kLe32Mark + "\0\xD8\0\0"s,
         {B, false, LE32},
         kLe32Mark + "\0\xD8\0\0"s,
         {},
         kLe32Mark + "\0\xD8\0\0"s,
         kLe32Mark + "\0\xD8\0\0\n"s},
        {"an 8-bit file with a few NULs",
         "a\0b\0c\0d\0 and then some plain text\n"s,
         {},
         "a\0b\0c\0d\0 and then some plain text\r\n"s,
         {0, 1, 0},
         "a\0b\0c\0d\0 and then some plain text\r\n"s,
         "a\0b\0c\0d\0 and then some plain text\n"s},
        {"BOM-less UTF-16 shorter than 16 units",
         Le(U"short text\n"),
         {},
         FileBytesToEditorText(Le(U"short text\n")),
         {0, 1, 0},
         FileBytesToEditorText(Le(U"short text\n")),
         Le(U"short text\n") + "\n"},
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

TEST(Utf16Files, LoadAndSaveByTheirCharacters) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        WriteBytes(folder / "in", c.file);
        EXPECT_EQ(DetectTextEncoding(c.file), c.encoding);
        EXPECT_EQ(DetectFileFormat(folder / "in"),
                  c.breaks.crlf + c.breaks.cr > 0 ? FileFormat::PC : FileFormat::Unix);
        const Loaded loaded = Load(folder / "in");
        EXPECT_EQ(loaded.loaded.encoding, c.encoding);
        EXPECT_EQ(loaded.text, c.text);
        EXPECT_EQ(loaded.loaded.breaks.crlf, c.breaks.crlf);
        EXPECT_EQ(loaded.loaded.breaks.lf, c.breaks.lf);
        EXPECT_EQ(loaded.loaded.breaks.cr, c.breaks.cr);
        EXPECT_EQ(Saved(folder, loaded.text, loaded.loaded.encoding, FileFormat::PC), c.pc);
        EXPECT_EQ(Saved(folder, loaded.text, loaded.loaded.encoding, FileFormat::Unix),
                  c.unix_bytes);
    }
}

TEST(Utf16Files, AnyFeedSplitDecodesAlike) {
    const std::string file = kLeMark + Le(U"caf\u00e9\r\n\U0001F600 x\r\ny\r");
    std::string whole;
    EncodedTextDecoder at_once({LE, true});
    ASSERT_TRUE(at_once.Feed(file, whole));
    ASSERT_TRUE(at_once.Finish(whole));
    for (std::size_t piece = 1; piece <= 5; ++piece) {
        EncodedTextDecoder decoder({LE, true});
        std::string text;
        for (std::size_t at = 0; at < file.size(); at += piece) {
            ASSERT_TRUE(decoder.Feed(file.substr(at, piece), text));
        }
        ASSERT_TRUE(decoder.Finish(text));
        EXPECT_EQ(text, whole) << piece;
        EXPECT_EQ(decoder.counts().cr, 1u);
        // And back, in pieces that split UTF-8 sequences.
        EncodedTextEncoder encoder({LE, true});
        std::string bytes;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            ASSERT_TRUE(encoder.Feed(text.substr(at, piece), bytes));
        }
        ASSERT_TRUE(encoder.Finish(bytes));
        EXPECT_EQ(bytes, kLeMark + Le(U"caf\u00e9\r\n\U0001F600 x\r\ny\r\n")) << piece;
    }
}

// Larger than a read block, with a surrogate pair and a CR LF pair cut by the block's end.
TEST(Utf16Files, PairsCutByTheReadBlockSurvive) {
    TempFolder folder;
    std::u32string text;
    const std::size_t units_before = (kBlockSize - 2) / 2 - 1;  // the mark takes one unit
    text.append(units_before, U'x');
    text += U"\U0001F600\r\n";
    text.append(units_before - 4, U'y');
    text += U"\r\n";
    const std::string file = kLeMark + Le(text);
    ASSERT_EQ(file.substr(kBlockSize - 2, 4), Le(U"\U0001F600"));
    WriteBytes(folder / "big", file);
    const Loaded loaded = Load(folder / "big");
    ASSERT_EQ(loaded.loaded.encoding, (TextEncoding{LE, true}));
    EXPECT_EQ(loaded.loaded.breaks.crlf, 2u);
    EXPECT_EQ(loaded.text.substr(units_before, 6), "\xf0\x9f\x98\x80\r\n");
    EXPECT_EQ(Saved(folder, loaded.text, loaded.loaded.encoding, FileFormat::PC), file);

    // The same cut at a CR LF pair.
    std::u32string breaks(units_before, U'x');
    breaks += U"\r\nz\n";
    const std::string cut = kLeMark + Le(breaks);
    ASSERT_EQ(cut.substr(kBlockSize - 2, 4), Le(U"\r\n"));
    WriteBytes(folder / "cut", cut);
    const Loaded cut_loaded = Load(folder / "cut");
    EXPECT_EQ(cut_loaded.loaded.breaks.crlf, 1u);
    EXPECT_EQ(cut_loaded.loaded.breaks.lf, 1u);
    EXPECT_EQ(cut_loaded.loaded.breaks.cr, 0u);
}

// BOM-less evidence must hold for the whole file, not only the block it was first seen in.
TEST(Utf16Files, EvidenceThatFailsLaterLeavesTheFileBytes) {
    TempFolder folder;
    std::string file = Le(std::u32string(kBlockSize / 2, U'a'));
    file += std::string(3 * kBlockSize / 2, 'b');  // 8-bit text after a block of "a\0"
    WriteBytes(folder / "f", file);
    const Loaded loaded = Load(folder / "f");
    EXPECT_EQ(loaded.loaded.encoding, TextEncoding{});
    EXPECT_EQ(loaded.text, file);

    // A mark that a damaged unit far into the file belies.
    std::string marked = kLeMark + Le(std::u32string(kBlockSize, U'a')) + Le(U"\xDC00");
    WriteBytes(folder / "m", marked);
    const Loaded damaged = Load(folder / "m");
    EXPECT_EQ(damaged.loaded.encoding, (TextEncoding{B, false, LE}));
    EXPECT_EQ(damaged.text.size(), marked.size());
}

TEST(Utf16Files, InPlaceSaveWritesTheUnits) {
    TempFolder folder;
    const std::string file = kBeMark + Be(U"one\r\ntwo\r\n");
    WriteBytes(folder / "f", file);
    ASSERT_EQ(::link((folder / "f").c_str(), (folder / "link").c_str()), 0);
    const Loaded loaded = Load(folder / "f");
    SaveRequest request;
    request.target = folder / "f";
    request.backup_source = folder / "f";
    request.format = FileFormat::Unix;
    request.text = loaded.text;
    request.encoding = loaded.loaded.encoding;
    SavePipeline(request);
    EXPECT_EQ(ReadBytes(folder / "link"), kBeMark + Be(U"one\ntwo\n"));
    EXPECT_EQ(ReadBytes(folder / "f.bak"), file);
}

TEST(Utf16Files, TextThatIsNotUtf8IsRefusedBeforeAnythingIsWritten) {
    TempFolder folder;
    WriteBytes(folder / "f", kLeMark + Le(U"kept\n"));
    SaveRequest request;
    request.target = folder / "f";
    request.backup_source = folder / "f";
    request.text = "bad \xff byte";
    request.encoding = {LE, true};
    EXPECT_THROW(SavePipeline(request), EditorFileFailure);
    EXPECT_EQ(ReadBytes(folder / "f"), kLeMark + Le(U"kept\n"));
    EXPECT_FALSE(testing::Exists(folder / "f.bak"));
}

TEST(BinaryBytes, TheControlBytesTextHolds) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        const bool text = byte >= 0x20 || byte == 8 || byte == 9 || byte == 10 || byte == 11 ||
                          byte == 12 || byte == 13 || byte == 0x1A || byte == 0x1B;
        const std::string at_end = "sixteen bytes of" + std::string(1, static_cast<char>(byte));
        EXPECT_EQ(HoldsBinaryByte(at_end), !text) << byte;
        EXPECT_EQ(HoldsBinaryByte(std::string(1, static_cast<char>(byte)) + "and more text"), !text)
            << byte;
    }
}

}  // namespace
}  // namespace tolvane
