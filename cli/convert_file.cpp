#include "cli/convert_file.h"

#include <cctype>
#include <optional>
#include <string_view>

#include "document/file_text.h"
#include "document/io_failure.h"
#include "document/save_pipeline.h"
#include "document/text_loader.h"

namespace tolvane::cli {

const char* const kBinarySkippedMessage = "binary file skipped (use --force)";

void ByteTextKind::Feed(std::string_view bytes) {
    if (bytes.empty()) return;
    if (!started_) {
        started_ = true;
        bom_ = bytes.substr(0, 3) == "\xEF\xBB\xBF";
    }
    if (!binary_) binary_ = HoldsBinaryByte(bytes);
    utf8_.Feed(bytes);
}

std::string ByteTextKind::Name(const TextEncoding& encoding) const {
    if (encoding.Decoded()) {
        std::string name = UnitFormName(encoding.form);
        name.erase(name.find('-'), 1);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name.insert(3, "-");
    }
    if (binary_ || encoding.damaged != UnitForm::Bytes) return "binary";
    if (!utf8_.Valid()) return "windows-1252";
    return bom_ ? "utf-8-bom" : "utf-8";
}

namespace {

class CountingSink : public TextSink {
public:
    explicit CountingSink(ByteCounter& bytes) : bytes_(bytes) {}
    void Append(std::string_view text, std::uint64_t bytes_read) override {
        // Editor text of an 8-bit file has the file's own bytes, CR LF aside.
        kind.Feed(text);
        if (!text.empty()) last = text.back();
        Count(bytes_read);
    }
    ByteTextKind kind;
    char last = 0;

protected:
    void Count(std::uint64_t bytes_read) {
        bytes_ += bytes_read - seen_;
        seen_ = bytes_read;
    }

private:
    ByteCounter& bytes_;
    std::uint64_t seen_ = 0;
};

class TextCollector : public CountingSink {
public:
    using CountingSink::CountingSink;
    void Begin(std::uint64_t file_size) override {
        // Editor text is at most twice the file (every byte a lone LF). Reserving that much
        // costs address space only, pages are used as they are written, and the text is never
        // copied into a larger buffer.
        text.reserve(static_cast<std::size_t>(2 * file_size + 2));
    }
    void Append(std::string_view piece, std::uint64_t bytes_read) override {
        text.append(piece);
        // Whether UTF-8 or not matters to --info only.
        if (!binary) binary = HoldsBinaryByte(piece);
        Count(bytes_read);
    }
    std::string text;
    bool binary = false;
};

// The one call into the save pipeline, made as the window's Save makes it.
std::string SaveConverted(const std::string& name, bool backup, FileFormat format,
                          std::string_view text, const TextEncoding& encoding,
                          const FileIdentity& read) {
    SaveRequest request;
    request.target = name;
    // Only the version that was read is replaced, checked again on the file the save opens.
    request.replaces = read;
    if (backup) request.backup_source = name;
    request.format = format;
    request.text = text;
    request.encoding = encoding;
    return SavePipeline(request).warning;
}

}  // namespace

FileInfo InfoOfFile(const std::string& name, ByteCounter& bytes) {
    CountingSink sink(bytes);
    const LoadedText loaded = ReadEditorText(name, sink);
    return {loaded.breaks, sink.kind.Name(loaded.encoding), sink.last};
}

bool ConvertFile(const std::string& name, FileFormat format, bool backup, bool force,
                 ByteCounter& bytes, std::string& warning) {
    TextCollector sink(bytes);
    const LoadedText loaded = ReadEditorText(name, sink);
    const bool binary =
        !loaded.encoding.Decoded() && (loaded.encoding.damaged != UnitForm::Bytes || sink.binary);
    if (binary && !force) throw BinarySkipped{};
    if (!SaveWouldChange(format, loaded.breaks, sink.text)) return false;
    // A version that changed or moved since the read is told apart by the save itself, on the
    // file it opens: a link put in its place says where it points.
    warning = SaveConverted(name, backup, format, sink.text, loaded.encoding, loaded.identity);
    return true;
}

}  // namespace tolvane::cli
