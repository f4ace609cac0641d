#pragma once

#include <QString>
#include <optional>

#include "document/editor_text.h"
#include "document/text_encoding.h"
#include "project/line_policy.h"

namespace tolvane {

// "1,203 LF line breaks, 3 CR LF, 1 lone CR (mixed)": the kinds a file holds, lone LFs first,
// kinds it lacks left out; "No line breaks" for none.
QString LineBreakSummary(const LineBreakCounts& counts);

// "The project asks for CR LF (git eol attribute) (differs)": the format the file's project asks
// for, and whether the file holds a line break of another kind; empty when it asks for none.
QString ProjectLine(const LinePolicy& policy, const LineBreakCounts& loaded);

// What the project of `file_path` asks for, as the tooltip tells it. The tooltip is all that uses
// it: a lookup that fails gives no wish, never a failure of the load or save it follows.
LinePolicy ProjectPolicyOf(const std::string& file_path);

// What the format buttons tell about the document: the loaded file's line breaks, when it came
// from one, the encoding the editor reads it in (the file's own, when it is UTF-16 or UTF-32,
// or one it was meant to have but could not be read in), and what its project asks for.
QString FormatToolTip(const std::optional<LineBreakCounts>& loaded, EditorEncoding encoding,
                      const TextEncoding& file_encoding = {}, const LinePolicy& policy = {});

}  // namespace tolvane
