#pragma once

// A line of megabytes shown as rows of a few KB. Scintilla lays a line out whole at every change
// to it, about a second a megabyte; cut on screen into pieces, only the piece changed is laid out
// again. The cuts are display breaks: a LF with no CR before it, which editor text (CR LF breaks
// only) never holds. Everything that reads the text takes them out first.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Lines longer than this, their break not counted, are cut into pieces; shorter ones are shown
// whole.
inline constexpr std::size_t kPiecedLine = 1u << 20;
// About how long a piece is: it ends after a space within kPieceSlack bytes past this where there
// is one, and never inside a UTF-8 character.
inline constexpr std::size_t kPiece = 4096;
inline constexpr std::size_t kPieceSlack = 64;

// The positions in editor text `text` before which a display break goes, ascending: inside each
// line longer than `longest_whole`, pieces of about `piece` bytes, never a cut at a line's start
// or end nor inside a character.
std::vector<std::size_t> PieceCuts(std::string_view text, std::size_t longest_whole = kPiecedLine,
                                   std::size_t piece = kPiece);

// Whether shown[at] is a display break.
inline bool IsDisplayBreak(std::string_view shown, std::size_t at) {
    return at < shown.size() && shown[at] == '\n' && (at == 0 || shown[at - 1] != '\r');
}

// `shown` without its display breaks; `before` is the byte shown before shown[0], if any.
std::string WithoutDisplayBreaks(std::string_view shown, char before = '\0');

// The display breaks of a shown text, for taking positions between it and the editor text.
class DisplayBreaks {
public:
    // Finds the breaks in `shown` and puts the text without them in `*text`.
    void Scan(std::string_view shown, std::string* text);
    bool empty() const { return cuts_.empty(); }
    // The editor text position of shown position `shown`.
    std::size_t TextPosition(std::size_t shown) const;
    // The shown position of text position `text`: after the breaks that stand there, where a
    // selection or a caret starts, or before them, where a selection ends.
    std::size_t ShownAfter(std::size_t text) const;
    std::size_t ShownBefore(std::size_t text) const;

private:
    std::vector<std::size_t> cuts_;  // the text position of each break, ascending
};

}  // namespace tolvane
