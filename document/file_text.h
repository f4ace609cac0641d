#pragma once

// The bytes Save writes for editor text, and what follows from them. Editor text has CR LF for
// every line break: PC writes it as it is; Unix drops every CR and ends the file with one LF.
#include <cstring>
#include <string>
#include <string_view>

#include "document/editor_text.h"
#include "document/file_format.h"
#include "document/text_encoding.h"

namespace tolvane {

// Turns editor text, handed over in pieces of any size, into the bytes of a file in `format`,
// passing them to `out.Write(std::string_view)`, ended as `end` says. Finish() once after the
// last piece.
template <class Out>
class FileTextWriter {
public:
    FileTextWriter(FileFormat format, Out& out, TextEnd end = TextEnd::Saved)
        : format_(format), end_(end), out_(out) {}

    void Write(std::string_view text) {
        any_ = any_ || !text.empty();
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
        // A text that ends with a line break gets no second; in editor text every break ends
        // with LF.
        if (last_ == '\n') return;
        if (end_ == TextEnd::Saved && format_ == FileFormat::Unix) Emit("\n");
        if (end_ == TextEnd::OneBreak && any_) Emit(format_ == FileFormat::Unix ? "\n" : "\r\n");
    }

private:
    void Emit(std::string_view bytes) {
        if (bytes.empty()) return;
        last_ = bytes.back();
        out_.Write(bytes);
    }

    FileFormat format_;
    TextEnd end_;
    Out& out_;
    char last_ = 0;
    bool any_ = false;
};

// FileTextWriter for a file in `encoding`: the line-break rules work on the editor text, and a
// decoded form then writes each character in its code units, its mark first. A Bytes encoding
// writes the editor text's bytes as FileTextWriter does. What a Write makes reaches `out` before
// it returns, in pieces of a bounded size.
template <class Out>
class EncodedTextWriter {
public:
    EncodedTextWriter(const TextEncoding& encoding, FileFormat format, Out& out,
                      TextEnd end = TextEnd::Saved)
        : units_(encoding, out), lines_(format, units_, end) {}

    // False, with nothing more written, once the text is not UTF-8 in a decoded form.
    bool Write(std::string_view text) {
        lines_.Write(text);
        return units_.Send();
    }
    bool Finish() {
        lines_.Finish();
        return units_.Finish();
    }

private:
    class Units {
    public:
        Units(const TextEncoding& encoding, Out& out)
            : decoded_(encoding.Decoded()), encoder_(encoding), out_(out) {}
        void Write(std::string_view text) {
            if (failed_) return;
            if (!decoded_) {
                out_.Write(text);
                return;
            }
            // In pieces, so that the units of a long text never take much memory.
            constexpr std::size_t kPiece = 1 << 16;
            for (std::size_t at = 0; at < text.size() && !failed_; at += kPiece) {
                if (!encoder_.Feed(text.substr(at, kPiece), units_)) {
                    failed_ = true;
                } else if (units_.size() >= 4 * kPiece) {
                    Send();
                }
            }
        }
        bool Send() {
            if (!failed_ && !units_.empty()) out_.Write(units_);
            units_.clear();
            return !failed_;
        }
        bool Finish() {
            if (decoded_ && !failed_ && !encoder_.Finish(units_)) failed_ = true;
            return Send();
        }

    private:
        bool decoded_;
        bool failed_ = false;
        EncodedTextEncoder encoder_;
        std::string units_;
        Out& out_;
    };

    Units units_;
    FileTextWriter<Units> lines_;
};

// Whether saving `text`, the editor text of a file whose line breaks were `breaks`, in `format`
// would write other bytes than the file holds. A file in a decoded form is written in its own
// form and mark again, so its breaks, counted in characters, answer for it just the same.
bool SaveWouldChange(FileFormat format, const LineBreakCounts& breaks, std::string_view text);
// The same told by the text's last byte alone (0 for an empty text), for a text that went by in
// pieces.
bool SaveWouldChange(FileFormat format, const LineBreakCounts& breaks, char last);
// The same for a text written to end as `end` says; `empty`, whether it has no byte at all.
bool SaveWouldChange(FileFormat format, TextEnd end, const LineBreakCounts& breaks, bool empty,
                     char last);

// The line breaks of the file that a save of the editor text `text` in `format` leaves on disk,
// counted as FileTextWriter writes them.
LineBreakCounts BreaksAsSaved(std::string_view text, FileFormat format);

// The format the window gives a file with these line breaks: PC as soon as one CR occurs.
FileFormat FormatOfBreaks(const LineBreakCounts& breaks);

}  // namespace tolvane
