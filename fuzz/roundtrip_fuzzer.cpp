// libFuzzer target: any bytes through detection, the editor-text conversion and the converted
// write, and the editor text cut into rows by display breaks, then edited as shown. Saving as PC
// and loading again gives the same editor text, and every byte other than CR and LF comes out in
// the same order in both formats. The same bytes are then taken as UTF-16 (behind a mark the first
// byte chooses, or none): a file that decodes gives its bytes back from an unchanged save, and Unix
// then PC gives the PC save of the same text; one that does not is read by its bytes. Built and run
// by scripts/fuzz.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "document/detect.h"
#include "document/display_pieces.h"
#include "document/editor_text.h"
#include "document/file_text.h"
#include "document/save_pipeline.h"
#include "document/text_encoding.h"
#include "document/text_loader.h"
#include "document/utf8_validator.h"

namespace {

using namespace tolvane;

void Check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "round trip broken: %s\n", what);
    std::abort();
}

class StringSink : public TextSink {
public:
    void Append(std::string_view text, std::uint64_t) override { text_.append(text); }
    std::string text_;
};

std::string Load(const std::string& name, TextEncoding* encoding = nullptr,
                 LineBreakCounts* breaks = nullptr) {
    StringSink sink;
    const LoadedText loaded = ReadEditorText(name, sink);
    if (encoding != nullptr) *encoding = loaded.encoding;
    if (breaks != nullptr) *breaks = loaded.breaks;
    return sink.text_;
}

std::string Slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string WithoutBreaks(std::string_view bytes) {
    std::string kept;
    for (char c : bytes) {
        if (c != '\r' && c != '\n') kept += c;
    }
    return kept;
}

// Never destroyed: the exit handler that removes the folder runs after static destructors.
const std::string& Folder() {
    static const std::string* const folder = [] {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);  // TMPDIR, else /tmp
        if (error) std::abort();
        std::random_device random;
        fs::path made;
        for (int attempt = 0;; ++attempt) {
            made = base / ("tolvane-fuzz-" + std::to_string(random()));
            if (fs::create_directory(made, error)) break;
            if (error || attempt == 100) std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            for (const char* name : {"/in", "/pc", "/unix", "/in16", "/out16"}) {
                fs::remove(Folder() + name, ignored);
            }
            fs::remove(Folder(), ignored);
        });
        return new std::string(made.string());
    }();
    return *folder;
}

// Written as the window's Save writes a file with no backup; a fuzz run needs no flush.
void SaveAs(const std::string& name, FileFormat format, std::string_view text,
            const TextEncoding& encoding = {}) {
    SaveRequest request;
    request.target = name;
    request.format = format;
    request.text = text;
    request.encoding = encoding;
    request.durability = Durability::NoSync;
    SavePipeline(request);
}

std::string Decoded(const std::string& bytes, const TextEncoding& encoding) {
    EncodedTextDecoder decoder(encoding);
    std::string text;
    Check(decoder.Feed(bytes, text) && decoder.Finish(text), "a saved file does not decode");
    return text;
}

void CheckWide(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    const char* const marks[] = {"\xFF\xFE", "\xFE\xFF", ""};
    const std::string bytes =
        marks[data[0] % 3] + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string in = Folder() + "/in16", out = Folder() + "/out16";
    std::ofstream(in, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    TextEncoding encoding;
    LineBreakCounts breaks;
    const std::string text = Load(in, &encoding, &breaks);
    Check(encoding == DetectTextEncoding(bytes), "the loader and detection disagree");
    if (!encoding.Decoded()) {
        Check(text == FileBytesToEditorText(bytes), "an undecodable file not read by its bytes");
        return;
    }
    Check(encoding.bom == (data[0] % 3 != 2), "a mark seen where there is none, or missed");
    const bool has_cr = breaks.crlf > 0 || breaks.cr > 0;
    Check(DetectFileFormat(in) == (has_cr ? FileFormat::PC : FileFormat::Unix), "wide detection");
    Check(Decoded(bytes, encoding) == text, "the loader and the decoder disagree");
    // Fed in pieces whose sizes the input chooses, so that units and pairs are split.
    {
        EncodedTextDecoder decoder(encoding);
        std::string pieces;
        bool fine = true;
        for (std::size_t at = 0, n = 0; at < bytes.size(); ++n) {
            const std::size_t piece = 1 + data[n % size] % 5;
            fine = fine && decoder.Feed(std::string_view(bytes).substr(at, piece), pieces);
            at += piece;
        }
        Check(fine && decoder.Finish(pieces) && pieces == text, "a split feed differs");
    }

    SaveAs(out, FileFormat::PC, text, encoding);
    const std::string pc_bytes = Slurp(out);
    Check(Decoded(pc_bytes, encoding) == text, "a PC save changed the text");
    Check(SaveWouldChange(FileFormat::PC, breaks, text) == (pc_bytes != bytes),
          "a wide PC save told apart wrongly from no change");
    SaveAs(out, FileFormat::Unix, text, encoding);
    const std::string unix_bytes = Slurp(out);
    Check(SaveWouldChange(FileFormat::Unix, breaks, text) == (unix_bytes != bytes),
          "a wide Unix save told apart wrongly from no change");
    const std::string unix_text = Decoded(unix_bytes, encoding);
    Check(unix_text.empty() || unix_text.substr(unix_text.size() - 2) == "\r\n",
          "a Unix file without its final LF");
    SaveAs(out, FileFormat::PC, unix_text, encoding);
    std::string ended = text;
    if (ended.size() < 2 || ended.substr(ended.size() - 2) != "\r\n") ended += "\r\n";
    SaveAs(in, FileFormat::PC, ended, encoding);
    Check(Slurp(out) == Slurp(in), "Unix then PC is not the PC save of the same text");

    // An unchanged save in the format the window detects gives the file back, wherever the
    // file was already what that save writes.
    const bool pc = breaks.crlf > 0 || breaks.cr > 0;
    if (pc && breaks.lf == 0 && breaks.cr == 0) {
        Check(pc_bytes == bytes, "an unchanged PC save changed the file");
    }
    if (!pc && text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") {
        Check(unix_bytes == bytes, "an unchanged Unix save changed the file");
    }
}

// The editor text cut into rows of a size the input chooses, then edited where the input says,
// as the control edits the shown text: never between a CR and its LF, inserting no lone break.
// The shown text without its display breaks is always the text edited the same way.
void CheckPieces(const std::string& text, const std::uint8_t* data, std::size_t size) {
    if (size < 2) return;
    const std::size_t piece = 1 + data[0] % 16, whole = data[1] % 32;
    const std::vector<std::size_t> cuts = PieceCuts(text, whole, piece);
    Utf8Validator validator;
    validator.Feed(text);
    std::string shown;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        Check(cut > from, "cuts not ascending");
        Check(text[cut - 1] != '\n' && text[cut] != '\r' && text[cut] != '\n',
              "a cut at a line's start or end");
        Check(!validator.Valid() || (static_cast<unsigned char>(text[cut]) & 0xC0) != 0x80,
              "a cut inside a character");
        shown.append(text, from, cut - from).push_back('\n');
        from = cut;
    }
    shown.append(text, from);
    std::string edited = text;
    DisplayBreaks breaks;
    std::string seen;
    breaks.Scan(shown, &seen);
    Check(seen == text && WithoutDisplayBreaks(shown) == text, "the shown text is another text");
    const char* const inserts[] = {"", "x", "\r\n", "\xC3\xA9"};
    for (std::size_t n = 2; n + 2 < size && n < 40; n += 3) {
        const auto off_pair = [&shown](std::size_t at) {
            return at > 0 && at < shown.size() && shown[at - 1] == '\r' && shown[at] == '\n'
                       ? at + 1
                       : at;
        };
        const std::size_t at = off_pair(data[n] % (shown.size() + 1));
        const std::size_t end =
            std::max(at, off_pair(std::min(shown.size(), at + data[n + 1] % 8)));
        const std::string insert = inserts[data[n + 2] % 4];
        edited.replace(breaks.TextPosition(at), breaks.TextPosition(end) - breaks.TextPosition(at),
                       insert);
        shown.replace(at, end - at, insert);
        breaks.Scan(shown, &seen);
        Check(seen == edited, "an edit of the shown text is another edit of the text");
        for (std::size_t p = 0; p <= seen.size(); ++p) {
            Check(breaks.TextPosition(breaks.ShownAfter(p)) == p &&
                      breaks.TextPosition(breaks.ShownBefore(p)) == p &&
                      breaks.ShownBefore(p) <= breaks.ShownAfter(p),
                  "a position lost between the text and the shown text");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string in = Folder() + "/in", pc = Folder() + "/pc", unix_file = Folder() + "/unix";
    std::ofstream(in, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(size));

    // Bytes that read as UTF-16 or UTF-32 are CheckWide's.
    if (DetectTextEncoding(bytes).Decoded()) {
        CheckWide(data, size);
        return 0;
    }
    const bool has_cr = bytes.find('\r') != std::string::npos;
    Check(DetectFileFormat(in) == (has_cr ? FileFormat::PC : FileFormat::Unix), "detection");
    const std::string text = Load(in);
    Check(text == FileBytesToEditorText(bytes), "the loader and the converter disagree");
    // Every break in the editor text is one CR LF pair.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') Check(i + 1 < text.size() && text[i + 1] == '\n', "a lone CR");
        if (text[i] == '\n') Check(i > 0 && text[i - 1] == '\r', "a lone LF");
    }
    CheckPieces(text, data, size);
    LineBreakCounts breaks;
    // Fed in pieces whose sizes the input chooses, so that pairs are split across blocks.
    {
        EditorTextConverter converter;
        std::string pieces;
        std::size_t at = 0;
        for (std::size_t n = 0; at < size; ++n) {
            const std::size_t piece = 1 + data[n % size] % 7;
            converter.Feed(std::string_view(bytes).substr(at, piece), pieces);
            at += piece;
        }
        converter.Finish(pieces);
        Check(pieces == text, "a split feed differs");
        const LineBreakCounts& c = converter.counts();
        breaks = c;
        std::uint64_t pairs = 0;
        for (char ch : text) pairs += ch == '\r';
        Check(c.crlf + c.lf + c.cr == pairs, "the break counts miss breaks");
    }

    SaveAs(pc, FileFormat::PC, text);
    const std::string pc_bytes = Slurp(pc);
    Check(pc_bytes == text, "a PC save changed the text");
    Check(SaveWouldChange(FileFormat::PC, breaks, text) == (pc_bytes != bytes),
          "a PC save told apart wrongly from no change");
    // Line breaks that grew can give an 8-bit text the even length of BOM-less UTF-16.
    if (!DetectTextEncoding(pc_bytes).Decoded()) {
        Check(Load(pc) == text, "saving as PC and loading gives another text");
    }

    SaveAs(unix_file, FileFormat::Unix, text);
    const std::string unix_bytes = Slurp(unix_file);
    Check(unix_bytes.find('\r') == std::string::npos, "a CR in a Unix file");
    Check(!unix_bytes.empty() && unix_bytes.back() == '\n', "a Unix file without its final LF");
    Check(SaveWouldChange(FileFormat::Unix, breaks, text) == (unix_bytes != bytes),
          "a Unix save told apart wrongly from no change");

    const std::string kept = WithoutBreaks(bytes);
    Check(WithoutBreaks(pc_bytes) == kept, "the PC file lost or moved a byte");
    Check(WithoutBreaks(unix_bytes) == kept, "the Unix file lost or moved a byte");
    CheckWide(data, size);
    return 0;
}
