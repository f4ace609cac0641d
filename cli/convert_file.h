#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "document/editor_text.h"
#include "document/file_format.h"

namespace tolvane::cli {

// Bytes read so far by every worker together, for the progress line.
using ByteCounter = std::atomic<std::uint64_t>;

// The line breaks of `name` as the editor reads it. Raises IoFailure.
LineBreakCounts CountLineBreaks(const std::string& name, ByteCounter& bytes);

// Rewrites `name` in `format` the way the editor's Save does, keeping the old bytes in
// name + ".bak" when `backup`. A file already in `format` is left alone, no ".bak" either;
// returns whether the file was rewritten. `warning` gets what the user should hear of a save
// that worked (a folder that could not be flushed, no room for the ".bak" name). Raises
// IoFailure, EditorFileFailure or SaveStopped (another version
// than the one read is at the name, or its backup cannot be kept).
bool ConvertFile(const std::string& name, FileFormat format, bool backup, ByteCounter& bytes,
                 std::string& warning);

}  // namespace tolvane::cli
