#pragma once

// Internal to document/: the save's write of a text in a decoded form.
#include <string_view>

#include "document/block_writer.h"
#include "document/io_failure.h"
#include "document/text_encoding.h"

namespace tolvane {

// Writes editor text in `encoding` (not Bytes) and `format`, the mark first when it has one.
// Raises EditorFileFailure for a text that is not UTF-8, which SavePipeline refuses before
// anything is written.
void WriteEncodedText(BlockWriter& out, const TextEncoding& encoding, FileFormat format,
                      std::string_view text);

// "The text cannot be written in UTF-16LE: it is not valid Unicode."
EditorFileFailure NotEncodable(const TextEncoding& encoding);

}  // namespace tolvane
