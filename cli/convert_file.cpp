#include "cli/convert_file.h"

#include <optional>
#include <string_view>

#include "document/file_text.h"
#include "document/io_failure.h"
#include "document/save_pipeline.h"
#include "document/text_loader.h"

namespace tolvane::cli {

namespace {

class CountingSink : public TextSink {
public:
    explicit CountingSink(ByteCounter& bytes) : bytes_(bytes) {}
    void Append(std::string_view /*text*/, std::uint64_t bytes_read) override {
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
        CountingSink::Append(piece, bytes_read);
    }
    std::string text;
};

// The one call into the save pipeline, made as the window's Save makes it.
std::string SaveConverted(const std::string& name, bool backup, FileFormat format,
                          std::string_view text, const FileIdentity& read) {
    SaveRequest request;
    request.target = name;
    // Only the version that was read is replaced, checked again on the file the save opens.
    request.replaces = read;
    if (backup) request.backup_source = name;
    request.format = format;
    request.text = text;
    return SavePipeline(request).warning;
}

}  // namespace

LineBreakCounts CountLineBreaks(const std::string& name, ByteCounter& bytes) {
    CountingSink sink(bytes);
    return ReadEditorText(name, sink).breaks;
}

bool ConvertFile(const std::string& name, FileFormat format, bool backup, ByteCounter& bytes,
                 std::string& warning) {
    TextCollector sink(bytes);
    const LoadedText loaded = ReadEditorText(name, sink);
    if (!SaveWouldChange(format, loaded.breaks, sink.text)) return false;
    // A version that changed or moved since the read is told apart by the save itself, on the
    // file it opens: a link put in its place says where it points.
    warning = SaveConverted(name, backup, format, sink.text, loaded.identity);
    return true;
}

}  // namespace tolvane::cli
