#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "cli/options.h"
#include "document/convert_save.h"
#include "document/editor_text.h"
#include "document/file_format.h"
#include "document/text_encoding.h"
#include "document/utf8_validator.h"

namespace tolvane::cli {

// Bytes read so far by every worker together, for the progress line.
using ByteCounter = std::atomic<std::uint64_t>;

// What --info tells of a file: its line breaks as the editor reads it (characters of a UTF-16 or
// UTF-32 file), and its encoding.
struct TextFacts {
    LineBreakCounts breaks;
    // "utf-8", "utf-8-bom", "windows-1252" (not UTF-8), "utf-16le" ..., "binary".
    std::string encoding;
    char last = 0;  // the text's last byte, 0 for an empty text
    bool empty = true;
    bool git_binary = false;  // git's text=auto calls it binary (only where asked)
};

// Sees which of the --info names 8-bit text has, as it passes block by block.
class ByteTextKind {
public:
    void Feed(std::string_view bytes);
    bool binary() const { return binary_; }
    // The --info name of the bytes seen, or of `encoding` when the file was decoded or damaged.
    std::string Name(const TextEncoding& encoding) const;

private:
    bool started_ = false;
    bool bom_ = false;
    bool binary_ = false;
    Utf8Validator utf8_;
};

// The --info facts of `name`, and with `git_auto` whether git's text=auto calls it binary.
// Raises IoFailure.
TextFacts InfoOfFile(const std::string& name, ByteCounter& bytes, bool git_auto = false);
// The same for a file of at most `most` bytes; nothing, unread, for a larger one.
std::optional<TextFacts> InfoOfFileUpTo(const std::string& name, ByteCounter& bytes, bool git_auto,
                                        std::uint64_t most);

// What the conversion of options.files[i] is asked to do: that file rewritten in `format`, or
// its text written to its -n OUT, kept, forced and dated as `options` say, with the reads
// counted in `bytes`.
ConversionRequest RequestFor(const Options& options, std::size_t i, FileFormat format,
                             ByteCounter& bytes);

// Rewrites request.source in its format the way the editor's Save does, keeping the old bytes
// in NAME.bak when request.backup; the text streams through a new file, a few blocks at a time.
// A file already in the format is left alone, no ".bak" either (AlreadyInFormat); with another
// target (-n) the target always gets the text. `warning` gets what the user should hear of a
// save that worked (a folder that could not be flushed). Raises IoFailure, EditorFileFailure or
// SaveStopped (another version than the one read is at the name, or its backup cannot be kept).
// An 8-bit file holding a byte text does not hold, or a file whose UTF-16 or UTF-32 mark it does
// not live up to, is not converted unless request.force: BinaryTextSkipped, the file untouched.
Conversion ConvertFile(const ConversionRequest& request, std::string& warning);

}  // namespace tolvane::cli
