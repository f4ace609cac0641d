// Files that are not UTF-8, read as Windows-1252: every byte kept through load, search, typing and
// save; and what the format buttons tell about the loaded file.
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

#include "editor_window/find_dialog.h"
#include "editor_window/format_tooltip.h"
#include "tests/window_fixture.h"

namespace tolvane::testing {
namespace {

using Encoding = EditorEncoding;
using namespace std::string_literals;

// "caf\xe9", the typographic quotes, the euro sign, and the five bytes the code page leaves
// undefined, with LF line breaks.
const std::string kAnsi = "caf\xe9\n\x93quoted\x94 \x80 5\n\x81\x8d\x8f\x90\x9d\n";

class Ansi : public WindowTest {
protected:
    void Load(const std::string& bytes) {
        WriteBytes(folder / "doc.txt", bytes);
        Start({folder / "doc.txt"});
    }
    // A key that produces `text`, as a keyboard layout with that character would send it.
    void TypeCharacter(const QString& text) {
        QWidget* editor = window->editor();
        editor->setFocus();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
        QApplication::sendEvent(editor, &release);
        QApplication::processEvents();
    }
    void FindNext(const QString& needle) {
        window->findDialog()->setFindText(needle);
        window->findDialog()->findChild<QPushButton*>("find_next")->click();
        QApplication::processEvents();
    }
};

TEST_F(Ansi, LoadedSearchedTypedAndSavedByteForByte) {
    Load(kAnsi);
    EXPECT_EQ(window->editor()->encoding(), Encoding::Windows1252);
    EXPECT_EQ(Text(), FileBytesToEditorText(kAnsi));

    Click("sfwd");
    FindNext(QString::fromUtf8("CAFÉ"));
    EXPECT_EQ(window->editor()->SelectionStart(), 0);
    EXPECT_EQ(window->editor()->SelectionLength(), 4);
    FindNext(QString::fromUtf8("“QUOTED”"));
    EXPECT_EQ(window->editor()->SelectionStart(), 6);
    EXPECT_EQ(window->editor()->SelectionLength(), 8);
    FindNext(QString::fromUtf8("€ 5"));
    EXPECT_EQ(window->editor()->SelectionStart(), 15);
    FindNext(QString::fromUtf8("Ω"));  // no byte of the code page: found nowhere
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Information: Not found"});
    window->findDialog()->close();

    Click("save_button");
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), kAnsi) << "a save of the unchanged text";

    window->editor()->SetSelectionStart(0);
    TypeCharacter(QString::fromUtf8("€"));
    TypeCharacter(QString::fromUtf8("é"));
    TypeCharacter(QString::fromUtf8("Ω"));  // refused, with a beep
    // Control characters are no typing, whatever byte they might stand for.
    TypeCharacter(QString(QChar(0x80)));
    TypeCharacter(QString(QChar(0x8D)));
    EXPECT_TRUE(Control("save_button")->isEnabled());
    Click("save_button");
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), "\x80\xe9" + kAnsi);
    EXPECT_EQ(ReadBytes(folder / "doc.txt.bak"), kAnsi);

    // Loaded again, the typed bytes read as the same characters.
    Load(ReadBytes(folder / "doc.txt"));
    Click("sfwd");
    FindNext(QString::fromUtf8("€É"));
    EXPECT_EQ(window->editor()->SelectionStart(), 0);
    EXPECT_EQ(window->editor()->SelectionLength(), 2);
}

TEST_F(Ansi, PasteAndCopySpeakTheCodePage) {
    Load("x\xff\n");
    ASSERT_EQ(window->editor()->encoding(), Encoding::Windows1252);
    QWidget* editor = window->editor();
    editor->setFocus();
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->setText(QString::fromUtf8("„€“"));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "\x84\x80\x93x\xff\r\n");
    clipboard->setText(QString::fromUtf8("a€Ω"));
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "\x84\x80\x93x\xff\r\n")
        << "a paste the code page cannot hold whole is refused";

    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QString::fromUtf8("„€“xÿ\r\n"));
}

TEST_F(Ansi, UnicodeFilesAndNewDocumentsStayUtf8) {
    struct Case {
        std::string bytes;
        Encoding encoding;
    } cases[] = {
        {"", Encoding::Utf8},
        {"plain ascii\n", Encoding::Utf8},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\n", Encoding::Utf8},
        {"caf\xe9\n", Encoding::Windows1252},
        {"\xc3\n", Encoding::Windows1252},              // cut short at the end
        {"\xc0\xaf\n", Encoding::Windows1252},          // overlong
        {"\xed\xa0\x80\n", Encoding::Windows1252},      // a surrogate
        {"\xf4\x90\x80\x80\n", Encoding::Windows1252},  // past U+10FFFF
        {"nul \0 and \x80"s, Encoding::Windows1252},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        Load(c.bytes);
        EXPECT_EQ(window->editor()->encoding(), c.encoding);
        EXPECT_EQ(Text(), FileBytesToEditorText(c.bytes));
    }
    Load("caf\xe9\n");
    answers.answers = {dialogs::Answer::Yes};
    Click("new_button");
    EXPECT_EQ(window->editor()->encoding(), Encoding::Utf8);
    TypeCharacter(QString::fromUtf8("€"));
    EXPECT_EQ(Text(), "\xe2\x82\xac");
}

TEST(LineBreakSummary, NamesEachKindTheFileHolds) {
    struct Case {
        LineBreakCounts counts;
        const char* text;
    } cases[] = {
        {{3, 1203, 1}, "1,203 LF line breaks, 3 CR LF, 1 lone CR (mixed)"},
        {{0, 0, 0}, "No line breaks"},
        {{0, 1, 0}, "1 LF line break"},
        {{2, 0, 0}, "2 CR LF line breaks"},
        {{1, 1, 0}, "1 LF line break, 1 CR LF (mixed)"},
        {{0, 0, 1}, "1 lone CR line break (mixed)"},
        {{1000, 0, 0}, "1,000 CR LF line breaks"},
        {{0, 1234567, 0}, "1,234,567 LF line breaks"},
        {{0, 999, 0}, "999 LF line breaks"},
    };
    for (const auto& c : cases) EXPECT_EQ(LineBreakSummary(c.counts).toStdString(), c.text);
}

TEST_F(Ansi, FormatButtonsTellTheLoadedFilesBreaksAndEncoding) {
    Start();
    EXPECT_EQ(FormatToolTip(), "") << "nothing loaded";
    Load("a\r\nb\nc\rd\n");
    EXPECT_EQ(FormatToolTip(), "2 LF line breaks, 1 CR LF, 1 lone CR (mixed)\nEncoding: UTF-8");
    Type("typing changes no count");
    EXPECT_EQ(FormatToolTip(), "2 LF line breaks, 1 CR LF, 1 lone CR (mixed)\nEncoding: UTF-8");
    Load(kAnsi);
    EXPECT_EQ(FormatToolTip(), "3 LF line breaks\nEncoding: Windows-1252");
    answers.answers = {dialogs::Answer::Yes, dialogs::Answer::Yes};
    Click("new_button");
    EXPECT_EQ(FormatToolTip(), "Encoding: UTF-8");
    Click("close_button");
    EXPECT_EQ(FormatToolTip(), "");
}

// After a save the counts are those of the file now on disk, whichever format wrote it.
TEST_F(Ansi, FormatButtonsTellTheSavedFile) {
    Load("a\r\nb\r\nc\r\n");
    EXPECT_EQ(FormatToolTip(), "3 CR LF line breaks\nEncoding: UTF-8");
    ClickFormat("Unix_format");
    Click("save_button");
    ASSERT_EQ(ReadBytes(folder / "doc.txt"), "a\nb\nc\n");
    EXPECT_EQ(FormatToolTip(), "3 LF line breaks\nEncoding: UTF-8");
    Type("d");  // the final LF the Unix save adds to a text without one counts
    Click("save_button");
    ASSERT_EQ(ReadBytes(folder / "doc.txt"), "da\nb\nc\n");
    EXPECT_EQ(FormatToolTip(), "3 LF line breaks\nEncoding: UTF-8");
    window->editor()->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
    Type("e");
    answers.file_names.push_back(folder / "pc.txt");
    ClickFormat("PC_format");
    Click("saveas_button");
    ASSERT_EQ(ReadBytes(folder / "pc.txt"), "da\r\nb\r\nc\r\ne");
    EXPECT_EQ(FormatToolTip(), "3 CR LF line breaks\nEncoding: UTF-8");
    // Empty: a Unix save writes one LF.
    window->editor()->ClearText();
    ClickFormat("Unix_format");
    Click("save_button");
    ASSERT_EQ(ReadBytes(folder / "pc.txt"), "\n");
    EXPECT_EQ(FormatToolTip(), "1 LF line break\nEncoding: UTF-8");
}

}  // namespace
}  // namespace tolvane::testing
