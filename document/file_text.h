#pragma once

// The bytes Save writes for editor text, and what follows from them. Editor text has CR LF for
// every line break: PC writes it as it is; Unix drops every CR and ends the file with one LF.
#include <cstring>
#include <string_view>

#include "document/editor_text.h"
#include "document/file_format.h"

namespace tolvane {

// Turns editor text, handed over in pieces of any size, into the bytes of a file in `format`,
// passing them to `out.Write(std::string_view)`. Finish() once after the last piece.
template <class Out>
class FileTextWriter {
public:
    FileTextWriter(FileFormat format, Out& out) : format_(format), out_(out) {}

    void Write(std::string_view text) {
        if (format_ != FileFormat::Unix) {
            Emit(text);
            return;
        }
        const char* p = text.data();
        const char* const end = p + text.size();
        while (p < end) {
            const auto* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
            const char* stop = cr != nullptr ? cr : end;
            Emit(std::string_view(p, stop - p));
            p = stop + (cr != nullptr ? 1 : 0);
        }
    }

    void Finish() {
        // A Unix file ends with a line break; a text that has one gets no second, and an empty
        // text gets one too.
        if (format_ == FileFormat::Unix && last_ != '\n') Emit("\n");
    }

private:
    void Emit(std::string_view bytes) {
        if (bytes.empty()) return;
        last_ = bytes.back();
        out_.Write(bytes);
    }

    FileFormat format_;
    Out& out_;
    char last_ = 0;
};

// Whether saving `text`, the editor text of a file whose line breaks were `breaks`, in `format`
// would write other bytes than the file holds.
bool SaveWouldChange(FileFormat format, const LineBreakCounts& breaks, std::string_view text);

// The format the window gives a file with these line breaks: PC as soon as one CR occurs.
FileFormat FormatOfBreaks(const LineBreakCounts& breaks);

}  // namespace tolvane
