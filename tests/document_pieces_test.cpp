// Display breaks: a long line cut into rows on screen only. What reads the text must see the
// text, byte for byte, whatever edits the rows went through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/display_pieces.h"

namespace tolvane {
namespace {

std::string Shown(const std::string& text, const std::vector<std::size_t>& cuts) {
    std::string shown;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        shown.append(text, from, cut - from).push_back('\n');
        from = cut;
    }
    return shown.append(text, from);
}

TEST(PieceCuts, CutOnlyLongLinesAndNeverInsideACharacterOrABreak) {
    // Mixed two-, three- and four-byte characters, a NUL, spaces far apart.
    std::string line;
    while (line.size() <= 3 * kPiece) {
        line += std::string("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80") + '\0' +
                std::string(line.size() % 300, 'x') + " ";
    }
    const std::string text = "short\r\n" + line + "\r\n" + line.substr(0, 2 * kPiece) + "\r\nend";
    const std::vector<std::size_t> cuts = PieceCuts(text, 2 * kPiece, kPiece);
    ASSERT_FALSE(cuts.empty());
    const std::size_t first = 7, last = first + line.size();
    std::size_t previous = first;
    for (const std::size_t cut : cuts) {
        // Only the line longer than the limit, never at its start or its end.
        EXPECT_GT(cut, first);
        EXPECT_LT(cut, last);
        EXPECT_NE(static_cast<unsigned char>(text[cut]) & 0xC0, 0x80)
            << "inside a character at " << cut;
        // A piece ends after a space where one is near, a few bytes past its length at most.
        EXPECT_GE(cut - previous, kPiece);
        EXPECT_LE(cut - previous, kPiece + kPieceSlack + 3);
        previous = cut;
    }
    EXPECT_LE(last - previous, kPiece + kPieceSlack + 3);
    EXPECT_GE(cuts.size(), 2u);
    EXPECT_EQ(WithoutDisplayBreaks(Shown(text, cuts)), text);
}

TEST(PieceCuts, TakeLinesByTheirContentAndCutBytesThatAreNoCharacters) {
    const struct {
        std::string text;
        std::size_t cuts;
    } cases[] = {
        // At the limit, its break not counted: whole.
        {std::string(64, 'a') + "\r\n", 0},
        {std::string(64, 'a'), 0},
        {std::string(65, 'a') + "\r\nb", 4},
        // Windows-1252 bytes that look like UTF-8 continuations are cut all the same.
        {std::string(65, '\x80'), 3},
        {"\r\n" + std::string(100, '\xE9') + "\r\n", 6},
    };
    for (const auto& c : cases) {
        const auto cuts = PieceCuts(c.text, 64, 16);
        EXPECT_EQ(cuts.size(), c.cuts) << c.text.size();
        EXPECT_EQ(WithoutDisplayBreaks(Shown(c.text, cuts)), c.text);
    }
}

// Editing the shown text is editing the text at the positions the breaks give: each row of the
// table is an edit next to or across a break, as the control makes it.
TEST(DisplayBreaks, EditsAcrossBreaksKeepTheTextAndItsPositions) {
    const std::string text = "abcdef\r\nghijkl";
    const std::string shown = "ab\ncd\nef\r\ngh\nijkl";  // breaks before c, e and i
    const struct {
        const char* what;
        std::size_t at, remove;  // shown position and length
        std::string insert;
        std::string text;
    } edits[] = {
        {"a letter at a row's end", 2, 0, "x", "abxcdef\r\nghijkl"},
        {"a letter at a row's start", 3, 0, "x", "abxcdef\r\nghijkl"},
        {"a line break at a row's start", 3, 0, "\r\n", "ab\r\ncdef\r\nghijkl"},
        {"a selection across a break", 1, 4, "", "aef\r\nghijkl"},
        {"a selection across two breaks", 1, 6, "y", "ayf\r\nghijkl"},
        {"a row emptied, two breaks meet", 3, 2, "", "abef\r\nghijkl"},
        {"a real break next to a row", 8, 2, "", "abcdefghijkl"},
        {"the whole text", 0, 17, "", ""},
    };
    for (const auto& edit : edits) {
        std::string edited = shown;
        edited.replace(edit.at, edit.remove, edit.insert);
        std::string seen;
        DisplayBreaks breaks;
        breaks.Scan(edited, &seen);
        EXPECT_EQ(seen, edit.text) << edit.what;
        EXPECT_EQ(WithoutDisplayBreaks(edited), edit.text) << edit.what;
        // Every shown position maps to the text before it; each text position back to the
        // first shown one after the breaks there, and the last before them.
        for (std::size_t at = 0; at <= edited.size(); ++at) {
            const std::size_t position = breaks.TextPosition(at);
            EXPECT_EQ(position, WithoutDisplayBreaks(edited.substr(0, at)).size())
                << edit.what << " at " << at;
            EXPECT_LE(breaks.ShownBefore(position), at) << edit.what << " at " << at;
            EXPECT_GE(breaks.ShownAfter(position), at) << edit.what << " at " << at;
            EXPECT_EQ(breaks.TextPosition(breaks.ShownAfter(position)), position);
            EXPECT_EQ(breaks.TextPosition(breaks.ShownBefore(position)), position);
        }
    }
    DisplayBreaks breaks;
    std::string seen;
    breaks.Scan(shown, &seen);
    ASSERT_EQ(seen, text);
    // A start goes after the break at its place, an end before it.
    EXPECT_EQ(breaks.ShownAfter(2), 3u);
    EXPECT_EQ(breaks.ShownBefore(2), 2u);
    // A real break is text: no display break stands before it.
    EXPECT_EQ(breaks.ShownAfter(6), 8u);
    // A copy that starts at a row takes none of the breaks; a LF after a CR is the text's.
    EXPECT_EQ(WithoutDisplayBreaks("\ncd\nef\r\ng"), "cdef\r\ng");
    EXPECT_EQ(WithoutDisplayBreaks("\nx", '\r'), "\nx");
}

}  // namespace
}  // namespace tolvane
