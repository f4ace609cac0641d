// Files in UTF-16 and UTF-32 in the window: shown as their characters, searched and typed into as
// text, and saved back in their own encoding; damaged ones keep the units that do not read. An
// 8-bit file that is no text is converted by its bytes only when the user agrees.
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

// The fault that started this: a damaged file rewritten by its bytes, every break doubled.
TEST_F(Wide, ADamagedFileKeepsItsUnitsThroughAFormatSwitchAndSave) {
    for (const bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const std::string lone = big ? "\xDC\x00"s : "\x00\xDC"s;
        const auto units = [big](const std::string& utf8) { return Utf16(utf8, big); };
        const std::string mark = big ? kBeMark : kLeMark;
        const std::string file = mark + units("one\r\n") + lone + units("two\r\n") + "\x41";
        Load(file);
        EXPECT_EQ(State(), LoadedState(FileFormat::PC, folder / "doc.txt"));
        EXPECT_EQ(Text(), "one\r\n\xED\xB0\x80two\r\n\xF9\x81");
        EXPECT_EQ(FormatToolTip(), std::string("2 CR LF line breaks\nEncoding: damaged ") +
                                       (big ? "UTF-16BE" : "UTF-16LE") +
                                       " with BOM, 2 units could not be read");
        ClickFormat("Unix_format");
        ClickFormat("PC_format");
        Click("save_button");
        EXPECT_EQ(ReadBytes(folder / "doc.txt"), file);
        EXPECT_EQ(ReadBytes(folder / "doc.txt.bak"), file);
        // Unix converts the break units alone; the odd byte stays the last.
        ClickFormat("Unix_format");
        Click("save_button");
        EXPECT_EQ(ReadBytes(folder / "doc.txt"),
                  mark + units("one\n") + lone + units("two\n") + "\x41");
        EXPECT_TRUE(Boxes().empty()) << Boxes().front();
    }
}

TEST_F(Wide, BomLessCzechIsUtf16NotBytes) {
    // Each \u010d is the bytes 0D 01, which read as 8-bit make a PC file of it.
    const std::string file =
        Utf16("\xc4\x8d\xc4\x8d\xc4\x8d N\n\xc4\x8d\xc4\x8d\xc4\x8d N\n", false);
    Load(file);
    EXPECT_EQ(State(), LoadedState(FileFormat::Unix, folder / "doc.txt"));
    EXPECT_EQ(FormatToolTip(), "2 LF line breaks\nEncoding: UTF-16LE");
    ClickFormat("PC_format");
    ClickFormat("Unix_format");
    Click("save_button");
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), file);
    ClickFormat("PC_format");
    Click("save_button");
    EXPECT_EQ(ReadBytes(folder / "doc.txt"),
              Utf16("\xc4\x8d\xc4\x8d\xc4\x8d N\r\n\xc4\x8d\xc4\x8d\xc4\x8d N\r\n", false));
}

const std::string kNotText =
    "The file \"%1\" holds bytes that are not text (a NUL or a control byte); saving converts its "
    "line breaks byte by byte and may damage it. Save anyway?";

TEST_F(Wide, ABinaryFileIsConvertedByItsBytesOnlyWhenTheUserAgrees) {
    const std::string file("x\0y\nz\x01\n", 7);
    Load(file);
    EXPECT_EQ(State(), LoadedState(FileFormat::Unix, folder / "doc.txt"));
    const std::string asked = "Confirm: " + QString::fromStdString(kNotText)
                                                .arg(QString::fromStdString(folder / "doc.txt"))
                                                .toStdString();
    // A save that keeps its bytes asks nothing.
    ClickFormat("PC_format");
    ClickFormat("Unix_format");
    Click("save_button");
    EXPECT_TRUE(Boxes().empty()) << Boxes().front();
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), file);

    ClickFormat("PC_format");
    answers.answers = {dialogs::Answer::No};
    Click("save_button");
    EXPECT_EQ(Boxes(), std::vector<std::string>{asked});
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), file);
    EXPECT_EQ(ReadBytes(folder / "doc.txt.bak"), file) << "only the first save's";
    EXPECT_EQ(State(), LoadedState(FileFormat::PC, folder / "doc.txt"));

    // Save as asks the same, before the name is taken.
    answers.file_names = {"copy.txt"};
    answers.answers = {dialogs::Answer::No};
    Click("saveas_button");
    EXPECT_FALSE(Exists(folder / "copy.txt"));
    EXPECT_EQ(State(), LoadedState(FileFormat::PC, folder / "doc.txt"));

    answers.answers = {dialogs::Answer::Yes};
    Click("save_button");
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), std::string("x\0y\r\nz\x01\r\n", 9));
    EXPECT_EQ(Boxes().size(), 3u);
    EXPECT_EQ(Boxes().back(), asked);
    EXPECT_EQ(answers.unanswered, 0);
}

}  // namespace
}  // namespace tolvane::testing
