#pragma once

#include <string_view>

#include "document/editor_text.h"
#include "document/file_format.h"

namespace tolvane {

// The line breaks of the file that a save of the editor text `text` in `format` leaves on disk:
// PC writes the text as it is; Unix drops every CR and ends with one LF.
LineBreakCounts BreaksAsSaved(std::string_view text, FileFormat format);

}  // namespace tolvane
