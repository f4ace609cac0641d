// Search: the find dialog's place and life, and Find Next walking through the matches.
#include <QLineEdit>

#include "editor_window/find_dialog.h"
#include "tests/window_fixture.h"

namespace tolvane::testing {
namespace {

class Search : public WindowTest {
protected:
    void OpenFile(const std::string& bytes) {
        WriteBytes(folder / "doc.txt", bytes);
        Start({folder / "doc.txt"});
    }
    void OpenFindDialog(const QString& text) {
        Click("sfwd");
        window->findDialog()->findChild<QLineEdit*>("find_text")->setText(text);
    }
    void FindNext() {
        window->findDialog()->findChild<QPushButton*>("find_next")->click();
        QApplication::processEvents();
    }
    // "start+length" of the editor's selection.
    std::string Selection() const {
        return std::to_string(window->editor()->SelectionStart()) + "+" +
               std::to_string(window->editor()->SelectionLength());
    }
    void CloseFindDialogByItsButton() {
        window->findDialog()->findChild<QPushButton*>("find_cancel")->click();
        QApplication::processEvents();
    }
};

TEST_F(Search, FindNextWalksThroughTheMatches) {
    OpenFile("xabcx\nline two\nABC again\n");
    window->editor()->SetSelectionStart(long(Text().size()));  // the caret at the end
    OpenFindDialog("abc");
    EXPECT_EQ(window->findDialog()->pos(), QPoint(373, 3));
    EXPECT_FALSE(Control("sfwd")->isEnabled());
    EXPECT_TRUE(window->findDialogOpen());

    FindNext();
    EXPECT_EQ(Selection(), "1+3") << "with nothing selected the search starts at the top";
    EXPECT_EQ(QApplication::focusWidget(), window->editor());
    FindNext();
    EXPECT_EQ(Selection(), "17+3") << "positions count CR LF as two";
    FindNext();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Information: Not found"});
    EXPECT_EQ(answers.boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(Selection(), "17+0");
    FindNext();
    EXPECT_EQ(Selection(), "1+3") << "after Not found the search starts at the top again";
}

TEST_F(Search, ALongLineShownInRowsIsSearchedAndSavedAsItsText) {
    // Without a space the rows are cut every kPiece bytes from the line's start (7): each "ab"
    // is cut in two, "cd" is on a row, and the last one ends the text.
    std::string line(kPiecedLine + 1, 'w');
    const std::size_t cut = kPiece * 5;
    line.replace(cut - 1, 2, "ab");
    line.replace(cut * 2 - 1, 2, "ab");
    line.replace(cut + 100, 2, "cd");
    line.replace(line.size() - 2, 2, "ab");
    OpenFile("short\n" + line);
    ASSERT_GT(window->editor()->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT), 100L);
    OpenFindDialog("AB");
    FindNext();
    EXPECT_EQ(Selection(), std::to_string(6 + cut) + "+2");
    FindNext();
    EXPECT_EQ(Selection(), std::to_string(6 + cut * 2) + "+2");
    FindNext();
    EXPECT_EQ(Selection(), std::to_string(6 + line.size() - 1) + "+2");
    OpenFindDialog("cd");
    window->editor()->SetSelectionStart(0);
    FindNext();
    EXPECT_EQ(Selection(), std::to_string(7 + cut + 100) + "+2");
    // Typed over, the match is replaced in the text; the save writes the text, no row break.
    Type("Z");
    line.replace(cut + 100, 2, "Z");
    EXPECT_EQ(Text(), "short\r\n" + line);
    CloseFindDialogByItsButton();
    Click("save_button");
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), "short\n" + line + "\n");
}

TEST_F(Search, MatchesIgnoreCaseForEveryLetter) {
    struct Case {
        std::string text;
        QString needle;
        std::string selection;
    } cases[] = {
        {"once\n", "ONCE", "0+4"},
        {"a\nb\nc\nd\nThe needle\n", "NEEDLE", "16+6"},
        {"caf\xc3\xa9 CAF\xc3\x89\n", QString::fromUtf8("CAF\xc3\x89"), "0+5"},
        {"\xc3\x89t\xc3\xa9\n", QString::fromUtf8("\xc3\xa9T\xc3\x89"), "0+5"},
        {"nothing here\n", "absent", "0+0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        OpenFile(c.text);
        OpenFindDialog(c.needle);
        FindNext();
        EXPECT_EQ(Selection(), c.selection);
    }
}

TEST_F(Search, DialogLifeAcrossCommands) {
    OpenFile("text\n");
    OpenFindDialog("remembered");
    // Open while the dialog is up leaves Search disabled; closing the dialog enables it.
    answers.answers = {dialogs::Answer::Yes};
    answers.file_names = {QString::fromStdString(folder / "doc.txt")};
    Click("open_button");
    EXPECT_FALSE(Control("sfwd")->isEnabled());
    CloseFindDialogByItsButton();
    EXPECT_FALSE(window->findDialogOpen());
    EXPECT_TRUE(Control("sfwd")->isEnabled());

    // New File asks the dialog to close, and Search stays enabled.
    Click("sfwd");
    EXPECT_EQ(window->findDialog()->findText().toStdString(), "remembered");
    answers.answers = {dialogs::Answer::Yes};
    Click("new_button");
    QApplication::processEvents();
    EXPECT_FALSE(window->findDialog()->isVisible());
    EXPECT_FALSE(window->findDialogOpen());
    EXPECT_TRUE(Control("sfwd")->isEnabled());

    // Close File does too, and Search ends disabled.
    Click("sfwd");
    answers.answers = {dialogs::Answer::Yes};
    Click("close_button");
    QApplication::processEvents();
    EXPECT_FALSE(window->findDialog()->isVisible());
    EXPECT_FALSE(window->findDialogOpen());
    EXPECT_FALSE(Control("sfwd")->isEnabled());
    EXPECT_EQ(window->findDialog()->findChild<QLineEdit*>("find_text")->maxLength(), 255);
}

}  // namespace
}  // namespace tolvane::testing
