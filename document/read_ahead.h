#pragma once

#include <string>

#include "document/text_loader.h"

namespace tolvane {

// ReadEditorText with the reading and converting on a thread of its own, a few blocks ahead of
// the sink, so that they overlap with what the sink does with each part. The sink is called on
// the calling thread, in the same order and with the same parts as by ReadEditorText. Whatever
// the sink raises stops the reader and goes on to the caller; a failure to open or read reaches
// the caller after the parts read before it. Nothing of the text is read before the sink's Begin
// returned, so that a file the sink refuses by its size costs no read of its text.
LoadedText ReadEditorTextAhead(const std::string& name, TextSink& sink);
// The same for `reader`, just opened on `name`.
LoadedText ReadEditorTextAhead(ByteReader& reader, const std::string& name, TextSink& sink);

}  // namespace tolvane
