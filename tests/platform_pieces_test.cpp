// A line past kPiecedLine is shown in rows of a few KB: the text, its positions, a copy and every
// edit next to a row's end are the text's, byte for byte.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <functional>
#include <string>

#include "document/utf8.h"
#include "platform/editor_control.h"
#include "platform/editor_load.h"

namespace tolvane {
namespace {

using Sci = QsciScintillaBase;

// A line of words with two-, three- and four-byte characters and a NUL, spaces now near, now far
// from where a piece ends.
std::string LongUtf8Line() {
    std::string line;
    while (line.size() <= kPiecedLine) {
        line += std::string("caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80") + '\0' +
                std::string(line.size() % 211, 'w') + " ";
    }
    return line;
}

class PiecedLine : public ::testing::Test {
protected:
    void Load(const std::string& line) {
        ASSERT_TRUE(dir_.isValid());
        const std::string name = dir_.path().toStdString() + "/long.txt";
        std::ofstream(name, std::ios::binary) << "short\n" << line << "\nend";
        text_ = "short\r\n" + line + "\r\nend";
        loaded_ = LoadIntoEditor(editor_, name);
        editor_.show();
        ASSERT_EQ(editor_.Text(), text_);
    }
    long Sci(unsigned int message, unsigned long w = 0, long l = 0) {
        return editor_.SendScintilla(message, w, l);
    }
    // The text position where row `row` of the long line starts, the caret at that row's start
    // (after the break) or at the end of the row before it.
    long AtRow(long row, bool start) {
        const long line = 1 + row;
        Sci(Sci::SCI_GOTOPOS,
            static_cast<unsigned long>(start ? Sci(Sci::SCI_POSITIONFROMLINE, line)
                                             : Sci(Sci::SCI_GETLINEENDPOSITION, line - 1)));
        return editor_.SelectionStart();
    }
    std::size_t CharBefore(std::size_t at) const {
        std::size_t length = 1;
        while ((static_cast<unsigned char>(text_[at - length]) & 0xC0) == 0x80) ++length;
        return length;
    }
    std::size_t CharAt(std::size_t at) const {
        return std::max<std::size_t>(1, Utf8SequenceLength(static_cast<unsigned char>(text_[at])));
    }

    QTemporaryDir dir_;
    EditorControl editor_;
    std::string text_;
    LoadedDocument loaded_;
};

TEST_F(PiecedLine, IsShownInRowsOfAFewKilobytes) {
    const std::string line = LongUtf8Line();
    Load(line);
    EXPECT_EQ(editor_.encoding(), EditorEncoding::Utf8);
    EXPECT_EQ(loaded_.longest_line, line.size() + 2);
    const long lines = Sci(Sci::SCI_GETLINECOUNT);
    EXPECT_GT(lines, static_cast<long>(line.size() / (kPiece + kPieceSlack + 3)));
    for (long row = 0; row < lines; ++row) {
        EXPECT_LE(Sci(Sci::SCI_LINELENGTH, static_cast<unsigned long>(row)),
                  static_cast<long>(kPiece + kPieceSlack + 3 + 2));
    }
    // Rows are short lines: only those in view keep their layouts, and the caret blinks.
    EXPECT_EQ(Sci(Sci::SCI_GETLAYOUTCACHE), long{Sci::SC_CACHE_PAGE});
    editor_.SetSelectionStart(static_cast<long>(text_.size() / 2));
    EXPECT_GT(Sci(Sci::SCI_GETCARETPERIOD), 0L);
    // Nothing of it is an edit.
    EXPECT_EQ(Sci(Sci::SCI_CANUNDO), 0L);
    EXPECT_EQ(Sci(Sci::SCI_GETMODIFY), 0L);
}

TEST_F(PiecedLine, EditsAtARowsEndChangeTheTextThere) {
    Load(LongUtf8Line());
    const std::string loaded = text_;
    const struct {
        const char* what;
        bool row_start;
        Qt::Key key;
        std::function<void(std::string&, std::size_t)> edit;
    } cases[] = {
        {"a letter at the row's end", false, Qt::Key_X,
         [](std::string& t, std::size_t at) { t.insert(at, "x"); }},
        {"a letter at the next row's start", true, Qt::Key_X,
         [](std::string& t, std::size_t at) { t.insert(at, "x"); }},
        {"Return at a row's start", true, Qt::Key_Return,
         [](std::string& t, std::size_t at) { t.insert(at, "\r\n"); }},
        {"Backspace at a row's start", true, Qt::Key_Backspace,
         [this](std::string& t, std::size_t at) { t.erase(at - CharBefore(at), CharBefore(at)); }},
        {"Backspace at a row's end", false, Qt::Key_Backspace,
         [this](std::string& t, std::size_t at) { t.erase(at - CharBefore(at), CharBefore(at)); }},
        {"Delete at a row's end", false, Qt::Key_Delete,
         [this](std::string& t, std::size_t at) { t.erase(at, CharAt(at)); }},
        {"Delete at a row's start", true, Qt::Key_Delete,
         [this](std::string& t, std::size_t at) { t.erase(at, CharAt(at)); }},
    };
    for (long row = 1; row < 40; row += 7) {
        for (const auto& c : cases) {
            const auto at = static_cast<std::size_t>(AtRow(row, c.row_start));
            std::string expected = loaded;
            c.edit(expected, at);
            QTest::keyClick(&editor_, c.key);
            EXPECT_EQ(editor_.Text(), expected) << c.what << " on row " << row;
            Sci(Sci::SCI_UNDO);
            ASSERT_EQ(editor_.Text(), loaded) << c.what << " on row " << row << ", undone";
        }
    }
}

TEST_F(PiecedLine, ASelectionAcrossARowsEndIsTheTextsOwn) {
    Load(LongUtf8Line());
    const std::string loaded = text_;
    const auto at = static_cast<std::size_t>(AtRow(3, true));
    const std::size_t from = at - CharBefore(at), length = at + CharAt(at) - from;
    const std::string selected = text_.substr(from, length);
    editor_.SetSelectionStart(static_cast<long>(from));
    editor_.SetSelectionLength(static_cast<long>(length));
    EXPECT_EQ(editor_.SelectionStart(), static_cast<long>(from));
    EXPECT_EQ(editor_.SelectionLength(), static_cast<long>(length));
    // Copied without the break; typed over as the text it is; pasted back whole.
    editor_.copy();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromUtf8(selected.data(), static_cast<int>(length)));
    QTest::keyClick(&editor_, Qt::Key_Y);
    EXPECT_EQ(editor_.Text(), std::string(loaded).replace(from, length, "y"));
    Sci(Sci::SCI_DELETEBACK);
    editor_.paste();
    EXPECT_EQ(editor_.Text(), loaded);

    // A match found across a row's end selects it, the position the text's.
    const std::string needle = loaded.substr(from, length);
    long match = 0;
    const long found = editor_.FindText(needle, static_cast<long>(from) - 1, &match);
    ASSERT_EQ(found, static_cast<long>(loaded.find(needle, from - 1)));
    editor_.SetSelectionStart(found);
    editor_.SetSelectionLength(match);
    EXPECT_EQ(editor_.SelectionStart(), found);
    EXPECT_EQ(editor_.SelectionLength(), match);
    // The end of the text, past its last row.
    editor_.SetSelectionStart(static_cast<long>(loaded.size()) - 2);
    editor_.SetSelectionLength(100);
    EXPECT_EQ(editor_.SelectionLength(), 2L);
}

TEST_F(PiecedLine, AnInputMethodIsToldOfTheCaretsRow) {
    // Asked of the paragraph, the whole cut line would be copied at each caret move.
    Load(LongUtf8Line());
    const auto at = static_cast<std::size_t>(AtRow(20, true)) + 10;
    editor_.SetSelectionStart(static_cast<long>(at));
    const long line = Sci(Sci::SCI_LINEFROMPOSITION, Sci(Sci::SCI_GETCURRENTPOS));
    const auto start =
        static_cast<std::size_t>(editor_.SelectionStart()) -
        static_cast<std::size_t>(Sci(Sci::SCI_GETCURRENTPOS) -
                                 Sci(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)));
    const std::size_t end =
        start + static_cast<std::size_t>(
                    Sci(Sci::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line)) -
                    Sci(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)));
    const auto decoded = [this](std::size_t from, std::size_t to) {
        return QString::fromUtf8(text_.data() + from, static_cast<qsizetype>(to - from));
    };
    EXPECT_EQ(static_cast<QWidget&>(editor_).inputMethodQuery(Qt::ImSurroundingText).toString(),
              decoded(start, end));
    EXPECT_EQ(static_cast<QWidget&>(editor_).inputMethodQuery(Qt::ImCursorPosition).toInt(),
              decoded(start, at).size());
    EXPECT_EQ(static_cast<QWidget&>(editor_).inputMethodQuery(Qt::ImTextBeforeCursor).toString(),
              decoded(start, at));
    EXPECT_EQ(static_cast<QWidget&>(editor_).inputMethodQuery(Qt::ImTextAfterCursor).toString(),
              decoded(at, end));
}

TEST_F(PiecedLine, Windows1252BytesAreCutAnywhereAndKept) {
    // Not UTF-8: every byte is a character, those that look like continuations too.
    std::string line;
    for (std::size_t at = 0; line.size() <= kPiecedLine; ++at) {
        line += static_cast<char>(0x80 + at % 0x80);
        if (at % 5000 == 0) line += ' ';
    }
    Load(line);
    EXPECT_EQ(editor_.encoding(), EditorEncoding::Windows1252);
    EXPECT_GT(Sci(Sci::SCI_GETLINECOUNT), static_cast<long>(line.size() / (2 * kPiece)));
    const auto at = static_cast<std::size_t>(AtRow(5, true));
    QTest::keyClick(&editor_, Qt::Key_Backspace);
    EXPECT_EQ(editor_.Text(), std::string(text_).erase(at - 1, 1));
}

TEST_F(PiecedLine, TheNextFileIsShownWhole) {
    Load(LongUtf8Line());
    ASSERT_GT(Sci(Sci::SCI_GETLINECOUNT), 3L);
    Load(std::string(kPiecedLine, 'x'));
    EXPECT_EQ(Sci(Sci::SCI_GETLINECOUNT), 3L);
    editor_.ClearText();
    EXPECT_EQ(editor_.Text(), "");
    // A LF of its own typed in is the text's once no line is cut.
    editor_.SendScintilla(Sci::SCI_ADDTEXT, std::uintptr_t{2}, "a\n");
    EXPECT_EQ(editor_.Text(), "a\n");
}

}  // namespace
}  // namespace tolvane
