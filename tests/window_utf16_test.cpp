// Files in UTF-16 and UTF-32 in the window: shown as their characters, searched and typed into as
// text, and saved back in their own encoding; damaged ones shown by their bytes.
#include <QKeyEvent>

#include "editor_window/find_dialog.h"
#include "tests/window_fixture.h"

namespace tolvane::testing {
namespace {

using namespace std::string_literals;

// UTF-8 text in UTF-16LE or UTF-16BE code units (through Qt, which the test may trust for this).
std::string Utf16(const std::string& utf8, bool big) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    std::string out;
    for (const QChar unit : text) {
        const char hi = static_cast<char>(unit.unicode() >> 8);
        const char lo = static_cast<char>(unit.unicode() & 0xFF);
        out += big ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}
const std::string kLeMark = "\xFF\xFE", kBeMark = "\xFE\xFF";

class Wide : public WindowTest {
protected:
    void Load(const std::string& bytes) {
        WriteBytes(folder / "doc.txt", bytes);
        Start({folder / "doc.txt"});
    }
    void TypeCharacter(const QString& text) {
        window->editor()->setFocus();
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(window->editor(), &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, text);
        QApplication::sendEvent(window->editor(), &release);
        QApplication::processEvents();
    }
    void FindNext(const QString& needle) {
        window->findDialog()->setFindText(needle);
        window->findDialog()->findChild<QPushButton*>("find_next")->click();
        QApplication::processEvents();
    }
};

TEST_F(Wide, Utf16IsShownSearchedTypedAndSavedInItsOwnEncoding) {
    const std::string file =
        kLeMark + Utf16("caf\xc3\xa9\r\nna\xc3\xafve \xf0\x9f\x98\x80\r\n", false);
    Load(file);
    EXPECT_EQ(State(), LoadedState(FileFormat::PC, folder / "doc.txt"));
    EXPECT_EQ(Text(), "caf\xc3\xa9\r\nna\xc3\xafve \xf0\x9f\x98\x80\r\n");
    EXPECT_EQ(FormatToolTip(), "2 CR LF line breaks\nEncoding: UTF-16LE with BOM");

    Click("sfwd");
    FindNext(QString::fromUtf8("NAÏVE"));
    EXPECT_EQ(window->editor()->SelectionStart(), 7);
    EXPECT_EQ(window->editor()->SelectionLength(), 6);
    window->findDialog()->close();

    Click("save_button");
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), file) << "a save of the unchanged text";

    // Characters past the BMP and outside any 8-bit code page are all stored.
    window->editor()->SetSelectionStart(0);
    TypeCharacter(QString::fromUtf8("Ω"));
    TypeCharacter(QString::fromUtf8("\xf0\x9f\x8e\x89"));
    ClickFormat("Unix_format");
    Click("save_button");
    EXPECT_EQ(ReadBytes(folder / "doc.txt"),
              kLeMark + Utf16("\xce\xa9\xf0\x9f\x8e\x89"
                              "caf\xc3\xa9\nna\xc3\xafve \xf0\x9f\x98\x80\n",
                              false));
    EXPECT_EQ(ReadBytes(folder / "doc.txt.bak"), file);
}

TEST_F(Wide, AnUnchangedSaveOfBomLessUtf16IsByteIdentical) {
    // The fault that started this: a lone 0A byte appended to a UTF-16 file with LF breaks.
    const std::string file = Utf16("first line of the file\nsecond line\n", true);
    Load(file);
    EXPECT_EQ(State(), LoadedState(FileFormat::Unix, folder / "doc.txt"));
    EXPECT_EQ(FormatToolTip(), "2 LF line breaks\nEncoding: UTF-16BE");
    Click("save_button");
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), file);
    ClickFormat("PC_format");
    Click("save_button");
    EXPECT_EQ(ReadBytes(folder / "doc.txt"),
              Utf16("first line of the file\r\nsecond line\r\n", true));
}

TEST_F(Wide, ADamagedFileIsShownAndSavedByItsBytes) {
    const std::string file = kLeMark + Utf16("a\nb", false) + "\x00\xD8"s;
    Load(file);
    EXPECT_EQ(Text(), FileBytesToEditorText(file));
    EXPECT_EQ(FormatToolTip(), "1 LF line break\nEncoding: damaged UTF-16LE, shown as bytes");
    // A new document is no longer the damaged file.
    answers.answers = {dialogs::Answer::Yes};
    Click("new_button");
    EXPECT_EQ(FormatToolTip(), "Encoding: UTF-8");
}

}  // namespace
}  // namespace tolvane::testing
