#pragma once

// The editor's load of a file: opened, checked against the memory at hand, read, converted to
// the editor's CR LF text and judged, with the only wording of each way it can fail.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "document/editor_text.h"
#include "document/file_identity.h"
#include "document/text_encoding.h"

namespace tolvane {

// Told of each part with the file's bytes read so far and the file's size; raises LoadCancelled
// to give up.
using LoadProgress = std::function<void(std::uint64_t read, std::uint64_t total)>;

// Where the editor text goes: an editing control that takes it block by block.
class LoadSink {
public:
    virtual ~LoadSink() = default;
    // Once, before any text: room for `bytes` of text, which a file that holds more costs one
    // more allocation. A sink that takes long over it may tell `progress` (where set) that none
    // of the `file_size` bytes is read yet, and lets what that raises go on. Raises
    // std::bad_alloc where it cannot have them.
    virtual void Reserve(std::uint64_t bytes, std::uint64_t file_size,
                         const LoadProgress& progress) = 0;
    // The next part of the text. Raises std::bad_alloc where it cannot take it whole.
    virtual void Append(std::string_view text) = 0;
};

struct LoadedDocument {
    LineBreakCounts breaks;
    FileIdentity identity;       // of the file as it was opened
    TextEncoding file_encoding;  // how its bytes were read; breaks count characters, not bytes
    EditorEncoding encoding = EditorEncoding::Utf8;  // how the editor shows the text
    std::size_t longest_line = 0;                    // in bytes of editor text, its CR LF included
};

// Whether `name` is a regular file that opens to be read, as LoadText opens it.
bool OpensToRead(const std::string& name);

// Reads `name` into `sink`, which is empty. Raises IoFailure when it cannot be opened (as it is:
// "File not found" ..., NotRegularFile for a name that is no regular file); EditorFileFailure
// "Cannot open file ..." when it cannot be read whole, "Not enough memory to open ..." when the
// file is larger than the memory at hand (before any of its text is read) or the sink runs out,
// "The file ... changed while it was read."; LoadCancelled from `progress`. Whatever the sink
// received by then is not the file.
LoadedDocument LoadText(const std::string& name, LoadSink& sink, const LoadProgress& progress);

}  // namespace tolvane
