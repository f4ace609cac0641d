#pragma once

#include "cli/convert_file.h"
#include "document/editor_text.h"
#include "document/file_format.h"

namespace tolvane::cli {

// Standard input, read to its end through the editor-text conversion. A pipe has no file to
// back up or replace, so the text goes straight on, block by block. Raise IoFailure.
TextFacts InfoOfStandardInput(ByteCounter& bytes);
// Writes the input to standard output as Save writes a file in `format`, ended as `end` says.
// Input that its first block shows to be binary is refused unless `force` (BinaryTextSkipped),
// nothing written.
void ConvertStandardInput(FileFormat format, TextEnd end, bool force, ByteCounter& bytes);

}  // namespace tolvane::cli
