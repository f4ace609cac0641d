#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

// How many line breaks of each kind a file holds, as the editor reads them: a CR LF pair is one
// break, however the file was split into blocks.
struct LineBreakCounts {
    std::uint64_t crlf = 0;
    std::uint64_t lf = 0;  // an LF with no CR before it
    std::uint64_t cr = 0;  // a CR with no LF after it

    // More than one kind of break, or any lone CR (which no platform writes on purpose any more).
    bool Mixed() const { return cr > 0 || (crlf > 0 && lf > 0); }
};

// Turns file bytes into editor text: every CR LF, lone LF and lone CR becomes one CR LF line
// break; every other byte, NUL included, passes unchanged. Feeds may split the file anywhere,
// a CR LF pair included, so a large file can be converted block by block. Linear in the input,
// whatever mix of breaks it holds.
class EditorTextConverter {
public:
    // Appends the editor text for `bytes` to `out`.
    void Feed(std::string_view bytes, std::string& out);
    // Appends what a CR at the very end of the file still owes.
    void Finish(std::string& out);

    const LineBreakCounts& counts() const { return counts_; }

private:
    bool pending_cr_ = false;
    LineBreakCounts counts_;
};

std::string FileBytesToEditorText(std::string_view bytes);

}  // namespace tolvane
