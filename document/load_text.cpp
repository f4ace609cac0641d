#include "document/load_text.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "document/byte_file.h"
#include "document/failure.h"
#include "document/read_ahead.h"
#include "document/text_loader.h"
#include "document/utf8_validator.h"
#include "os/process.h"

namespace tolvane {

namespace {

EditorFileFailure NotEnoughMemoryToOpen(const std::string& name) {
    return EditorFileFailure("Not enough memory to open \"" + FullPath(name) + "\".");
}

// Hands the text on to the sink, judging its encoding and measuring its lines on the way.
class Measuring : public TextSink {
public:
    Measuring(LoadSink& sink, const LoadProgress& progress) : sink_(sink), progress_(progress) {}
    void Decoding(const TextEncoding& encoding) override {
        units_ = encoding.form == UnitForm::Utf32LE || encoding.form == UnitForm::Utf32BE ? 4 : 2;
    }
    void Begin(std::uint64_t file_size) override {
        file_size_ = file_size;
        // Room for the CRs that LF lines gain: a file that outgrows it costs one reallocation.
        // A UTF-16 file gets room for its text, not its bytes.
        const std::uint64_t text = file_size / units_;
        const std::uint64_t room = text + text / 16 + 4096;
        // A text that can never fit is refused from the size alone, before any of it is read.
        if (room > os::AvailableMemory()) throw std::bad_alloc();
        sink_.Reserve(room, file_size, progress_);
    }
    void Append(std::string_view text, std::uint64_t bytes_read) override {
        validator_.Feed(text);
        MeasureLines(text);
        sink_.Append(text);
        if (progress_) progress_(bytes_read, file_size_);
    }

    EditorEncoding encoding() const {
        return validator_.Valid() ? EditorEncoding::Utf8 : EditorEncoding::Windows1252;
    }
    std::size_t longest_line() const { return std::max(longest_, current_); }

private:
    void MeasureLines(std::string_view text) {
        for (std::size_t at = 0; at < text.size();) {
            const void* found = std::memchr(text.data() + at, '\n', text.size() - at);
            const std::size_t end =
                found == nullptr
                    ? text.size()
                    : static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1;
            current_ += end - at;
            at = end;
            if (found != nullptr) {
                longest_ = std::max(longest_, current_);
                current_ = 0;
            }
        }
    }

    LoadSink& sink_;
    const LoadProgress& progress_;
    Utf8Validator validator_;
    std::uint64_t file_size_ = 0;
    std::size_t longest_ = 0, current_ = 0;
    std::uint64_t units_ = 1;  // file bytes per character of ASCII text
};

}  // namespace

bool OpensToRead(const std::string& name) {
    try {
        ByteReader probe(name);
        return true;
    } catch (const IoFailure&) {
        return false;
    }
}

LoadedDocument LoadText(const std::string& name, LoadSink& sink, const LoadProgress& progress) {
    // A file that cannot be opened fails as it is ("File not found." ...); one that fails later,
    // as the editor's load.
    ByteReader reader(name);
    Measuring measuring(sink, progress);
    try {
        const LoadedText loaded = ReadEditorTextAhead(reader, name, measuring);
        LoadedDocument document;
        document.breaks = loaded.breaks;
        document.identity = loaded.identity;
        document.file_encoding = loaded.encoding;
        // Decoded text is UTF-8 but for the units it keeps, which are no characters at all.
        document.encoding = loaded.encoding.Decoded() ? EditorEncoding::Utf8 : measuring.encoding();
        document.longest_line = measuring.longest_line();
        return document;
    } catch (const NotRegularFile&) {
        throw;
    } catch (const IoFailure& failure) {
        throw CannotOpenFile(name, failure.sys_errno());
    } catch (const std::bad_alloc&) {
        throw NotEnoughMemoryToOpen(name);
    }
}

}  // namespace tolvane
