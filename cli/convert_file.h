#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "document/editor_text.h"
#include "document/file_format.h"

namespace tolvane::cli {

// Bytes read so far by every worker together, for the progress line.
using ByteCounter = std::atomic<std::uint64_t>;

// Refuses, without blocking, anything but a regular file: a FIFO would wait for a writer, a
// device may never end, and a folder has no text.
void RequireRegularFile(const std::string& name);

// The line breaks of `name` as the editor reads it. Raises IoFailure.
LineBreakCounts CountLineBreaks(const std::string& name, ByteCounter& bytes);

// Rewrites `name` in `format` the way the editor's Save does, keeping the old bytes in
// name + ".bak" when `backup`. A file already in `format` is left alone, no ".bak" either;
// returns whether the file was rewritten. Raises IoFailure, EditorFileFailure or
// ChangedMeanwhile.
bool ConvertFile(const std::string& name, FileFormat format, bool backup, ByteCounter& bytes);

// The file changed on disk while it was being read: what was read may be a mix of two versions.
struct ChangedMeanwhile {};
extern const char* const kChangedMeanwhileMessage;

}  // namespace tolvane::cli
