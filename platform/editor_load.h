#pragma once

#include <string>

#include "document/load_text.h"

namespace tolvane {

class EditorControl;
class FileProgress;

// Replaces `editor`'s text with the file `name` through LoadText, telling `progress` (where
// given) of each part; raises as LoadText does, the editor empty then.
LoadedDocument LoadIntoEditor(EditorControl& editor, const std::string& name,
                              FileProgress* progress = nullptr);

}  // namespace tolvane
