#pragma once

#include <QString>
#include <optional>

#include "document/editor_text.h"
#include "document/text_encoding.h"
#include "platform/editor_control.h"

namespace tolvane {

// "1,203 LF line breaks, 3 CR LF, 1 lone CR (mixed)": the kinds a file holds, lone LFs first,
// kinds it lacks left out; "No line breaks" for none.
QString LineBreakSummary(const LineBreakCounts& counts);

// What the format buttons tell about the document: the loaded file's line breaks, when it came
// from one, and the encoding the editor reads it in (the file's own, when it is UTF-16 or UTF-32,
// or one it was meant to have but could not be read in).
QString FormatToolTip(const std::optional<LineBreakCounts>& loaded,
                      EditorControl::Encoding encoding, const TextEncoding& file_encoding = {});

}  // namespace tolvane
