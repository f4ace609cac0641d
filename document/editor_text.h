#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// Turns file bytes into editor text: every CR LF, lone LF and lone CR becomes one CR LF line
// break; every other byte, NUL included, passes unchanged. Feeds may split the file anywhere,
// a CR LF pair included, so a large file can be converted block by block.
class EditorTextConverter {
public:
    // Appends the editor text for `bytes` to `out`.
    void Feed(std::string_view bytes, std::string& out);
    // Appends what a CR at the very end of the file still owes.
    void Finish(std::string& out);

private:
    bool pending_cr_ = false;
};

std::string FileBytesToEditorText(std::string_view bytes);

}  // namespace tolvane
