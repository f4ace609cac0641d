#pragma once

#include <string>

#include "document/text_encoding.h"
#include "document/text_loader.h"

namespace tolvane {

class ByteReader;

// The rest of ReadEditorText for a file in a decoded form: its blocks through the decoder into
// `sink`. A file whose units no longer read as they were judged to changed after it was judged:
// EditorFileFailure.
LineBreakCounts ReadDecodedText(ByteReader& reader, const std::string& name,
                                const TextEncoding& encoding, TextSink& sink);

}  // namespace tolvane
