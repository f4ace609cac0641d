#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "document/editor_text.h"
#include "document/failure.h"
#include "document/file_identity.h"
#include "document/text_encoding.h"

namespace tolvane {

// Where a file's editor text goes as it is read: the editing control, a converted file, nothing.
class TextSink {
public:
    virtual ~TextSink() = default;
    // Once, before Begin, for a file whose text is decoded from wider code units: its text is
    // about a half (UTF-16) or a quarter (UTF-32) of the file's size, not the whole.
    virtual void Decoding(const TextEncoding& /*encoding*/) {}
    // Once, before any text, with the size the file had when it was opened.
    virtual void Begin(std::uint64_t /*file_size*/) {}
    // The file's own bytes, each block as it is read, before its editor text.
    virtual void Bytes(std::string_view /*block*/) {}
    // The editor text of the next part of the file; `bytes_read` file bytes are read so far.
    virtual void Append(std::string_view text, std::uint64_t bytes_read) = 0;
};

struct LoadedText {
    LineBreakCounts breaks;
    FileIdentity identity;  // of the file as it was opened
    TextEncoding encoding;  // how its bytes were read; breaks count characters, not bytes
};

// "The file "%s" changed while it was read.", with the full path.
EditorFileFailure ChangedWhileRead(const std::string& name);

class ByteReader;

// Reads `name` block by block through the editor-text conversion into `sink`, counting its line
// breaks. A UTF-16 or UTF-32 file is decoded first (its breaks are characters). Raises IoFailure
// when the file cannot be opened or read (NotRegularFile for a name that is no regular file),
// std::bad_alloc when memory runs out, ChangedWhileRead when the open file's size or identity at
// the end of the read is not what it was at its start; whatever the sink received by then is not
// the whole file.
LoadedText ReadEditorText(const std::string& name, TextSink& sink);
// The same for `reader`, just opened on `name`: opening and reading fail apart.
LoadedText ReadEditorText(ByteReader& reader, const std::string& name, TextSink& sink);
// The same without the look at the end, for a caller that looks again itself: at the file it
// opens to replace the one read, against the identity the read started with, or by
// CheckUnchangedWhileRead.
LoadedText ReadEditorTextUnchecked(ByteReader& reader, const std::string& name, TextSink& sink);
// Raises ChangedWhileRead where the open file is not the version `loaded` was read from.
void CheckUnchangedWhileRead(const ByteReader& reader, const std::string& name,
                             const LoadedText& loaded);

}  // namespace tolvane
