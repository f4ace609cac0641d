/*
 * Tests the editor control, file loading into it, the progress dialog of long loads and saves, and
 * the dialogs module, all on real widgets. Loads go through LoadIntoEditor into an EditorControl
 * and are checked byte for byte: every line break becomes CR LF, and a load that fails leaves the
 * control empty. The progress tests act on the modal QProgressDialog from zero-delay timers that
 * fire while the load runs. The dialogs are tested twice: through dialogs::TestAnswers, which
 * records each box and hands out queued answers, and as real boxes answered by keys from WhenModal
 * timers. InFolder gives each test a fresh folder and restores the current folder the file dialogs
 * move.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <fstream>
#include <functional>
#include <string>

#include "document/byte_file.h"
#include "document/error_text.h"
#include "document/failure.h"
#include "os/process.h"
#include "platform/dialogs.h"
#include "platform/editor_control.h"
#include "platform/editor_load.h"
#include "platform/file_progress.h"
#include "tests/read_fault_shim.h"
#include "tests/test_files.h"

namespace tolvane {
namespace {

using namespace std::string_literals;

// Writes with write() and an explicit size so that NUL bytes inside the string reach the file;
// trunc drops whatever an earlier test step wrote under the same name.
void WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh folder; the current folder, which the file dialogs move, is put back afterwards.
class InFolder : public ::testing::Test {
protected:
    // Remembers the current folder before the test body can change it; TearDown restores it after
    // the body, whether the test passed or failed.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = QDir::currentPath();
    }
    void TearDown() override { QDir::setCurrent(previous_); }

    // Joins with '/', so a name may hold subfolders such as "sub/a.txt" or "link/../f.txt", passed
    // on unresolved.
    std::string Path(const std::string& name) const {
        return dir_.path().toStdString() + "/" + name;
    }

    QTemporaryDir dir_;
    QString previous_;
};

// ---------------------------------------------------------------------------------------------
// Loading a file

struct LoadCase {
    // A name for the parameter, the exact bytes written to the file, and the text the control must
    // hold after loading them.
    const char* what;
    std::string file;
    std::string text;
};

class LoadFileTest : public InFolder, public ::testing::WithParamInterface<LoadCase> {};

// A document loaded first shows that nothing of it survives the second load, not even when the
// second file is empty.
TEST_P(LoadFileTest, TextHoldsEveryByteWithCrLfLineBreaks) {
    EditorControl editor;
    WriteBytes(Path("before.txt"), "previous document\n");
    LoadIntoEditor(editor, Path("before.txt"));
    WriteBytes(Path("f.txt"), GetParam().file);
    LoadIntoEditor(editor, Path("f.txt"));
    EXPECT_EQ(editor.Text(), GetParam().text);
}

// Puts a CR at index kBlockSize - 1, the last byte of a first block of kBlockSize bytes, and what
// follows it at the start of the next block, so a CR LF or a lone CR is split between two blocks.
const std::string kFill(kBlockSize - 1, 'x');

// A lone CR, a lone LF and a CR LF each become one CR LF. In Mixed, "a\r\r\nb\n\rc" holds a lone
// CR, a CR LF, a lone LF and a lone CR, which gives four CR LFs. NUL bytes and invalid UTF-8 pass
// through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Bytes, LoadFileTest,
    ::testing::Values(LoadCase{"CrLf", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
                      LoadCase{"LoneLf", "one\ntwo\n\nend", "one\r\ntwo\r\n\r\nend"},
                      LoadCase{"LoneCr", "one\rtwo\r\r", "one\r\ntwo\r\n\r\n"},
                      LoadCase{"Mixed", "a\r\r\nb\n\rc", "a\r\n\r\nb\r\n\r\nc"},
                      LoadCase{"CrAtEnd", "a\r", "a\r\n"},
                      LoadCase{"CrLfAcrossBlocks", kFill + "\r\nz", kFill + "\r\nz"},
                      LoadCase{"LoneCrAtBlockEnd", kFill + "\rz", kFill + "\r\nz"},
                      LoadCase{"Nul", "a\0b\n\0"s, "a\0b\r\n\0"s},
                      // Not FF FE first: that is the mark of a (damaged) UTF-16LE file.
                      LoadCase{"InvalidUtf8", "x\xff\xfe\xc3(\xe2\x82\n\xc3\xa9",
                               "x\xff\xfe\xc3(\xe2\x82\r\n\xc3\xa9"},
                      LoadCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.what); });

// The control first holds another document: a load that fails to open its file must still leave
// the control empty.
TEST_F(InFolder, MissingFileIsNotFoundAndLeavesTheControlEmpty) {
    EditorControl editor;
    WriteBytes(Path("before.txt"), "previous document\n");
    LoadIntoEditor(editor, Path("before.txt"));
    // Changes into the temporary folder so that the relative name is found there, and the failure
    // must report it as given, not as an absolute path.
    QDir::setCurrent(dir_.path());
    try {
        LoadIntoEditor(editor, "missing.txt");
        FAIL() << "no failure";
    } catch (const IoFailure& failure) {
        // A file that cannot be opened fails as it is: the window shows "File not found.".
        EXPECT_EQ(failure.code(), ShownCode::FileNotFound);
        EXPECT_EQ(failure.path(), "missing.txt");
    }
    EXPECT_EQ(editor.Text(), "");
}

TEST_F(InFolder, FolderIsNoFileAndLeavesTheControlEmptyAndUsable) {
    EditorControl editor;
    WriteBytes(Path("before.txt"), "previous document\n");
    LoadIntoEditor(editor, Path("before.txt"));
    try {
        // A folder's own path is refused with NotRegularFile, whose message names the path and the
        // reason, rather than failing as not found.
        LoadIntoEditor(editor, dir_.path().toStdString());
        FAIL() << "no failure";
    } catch (const NotRegularFile& failure) {
        EXPECT_EQ(failure.what(),
                  "Cannot open file \"" + dir_.path().toStdString() + "\". Not a regular file");
    }
    EXPECT_EQ(editor.Text(), "");
    // The control is usable afterwards: edits are reported and can be undone again.
    int changes = 0;
    // After the failed load, one edit must emit changed once and leave a step to undo, so the
    // failure left neither notifications nor the undo history turned off.
    QObject::connect(&editor, &EditorControl::changed, [&] { ++changes; });
    editor.SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "typed");
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(editor.SendScintilla(QsciScintillaBase::SCI_CANUNDO));
}

// Out of memory half-way through a load: Scintilla notes the failed allocation in its status
// rather than throwing; the load must not end as if the file were in.
TEST_F(InFolder, RunningOutOfMemoryLeavesTheControlEmpty) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's own memory does not fit under an address-space limit";
#endif
    // Every LF gains a CR and a line-index entry: far more than the file's size.
    WriteBytes(Path("lines.txt"), std::string(64 << 20, '\n'));
    // The limit on address space is set inside a child process, so it cannot make the test
    // runner's own allocations fail; the child describes its outcome in the string it returns.
    const std::string outcome = testing::RunInChild([&] {
        EditorControl editor;
        long pages = 0;
        // The first field of /proc/self/statm is the program's total size in pages; multiplied by
        // the page size it is the address space already in use.
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t used =
            static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE));
        // Allows 96 MiB beyond what is in use, with equal soft and hard limits: the 64 MiB of LFs
        // grows to 128 MiB once each gains a CR, so the load must run out part-way.
        const rlimit limit{used + (96u << 20), used + (96u << 20)};
        // Some systems refuse the limit; the test then skips instead of failing.
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return std::string("no limit");
        try {
            LoadIntoEditor(editor, Path("lines.txt"));
            // A load that gets through reports its text size instead of throwing, so a failed
            // expectation shows what happened.
            return std::string("loaded ") + std::to_string(editor.Text().size());
        } catch (const EditorFileFailure& failure) {
            return std::string(failure.what()) +
                   (editor.Text().empty() ? " (empty)" : " (text left)");
        }
    });
    if (outcome == "no limit") GTEST_SKIP() << "setrlimit(RLIMIT_AS) refused";
    EXPECT_EQ(outcome, "Not enough memory to open \"" + Path("lines.txt") + "\". (empty)");
}

// A sparse file twice the memory at hand: refused from its size with the memory message, and no
// more of it is read than the first block the encoding is judged by.
TEST_F(InFolder, AFileLargerThanTheMemoryIsRefusedBeforeItsTextIsRead) {
    const std::uint64_t memory = os::AvailableMemory();
    // An answer above 2^50 bytes is taken to mean the available memory is not known, and the test
    // skips.
    if (memory > (std::uint64_t{1} << 50)) GTEST_SKIP() << "the memory at hand is not known";
    const std::string sparse = Path("sparse.txt");
    WriteBytes(sparse, "");
    // truncate extends the empty file to twice the memory without writing any data, so the file
    // costs no disk space where the file system keeps it sparse.
    if (::truncate(sparse.c_str(), static_cast<off_t>(2 * memory)) != 0) {
        GTEST_SKIP() << "this file system takes no sparse file of " << 2 * memory << " bytes";
    }
    EditorControl editor;
    WriteBytes(Path("before.txt"), "previous document\n");
    LoadIntoEditor(editor, Path("before.txt"));
    // Every read of the file at or past kBlockSize fails with EIO and is counted; zero failures
    // afterwards shows that no more than the first block was read.
    testing::ReadFault fault(sparse, static_cast<off_t>(kBlockSize), EIO);
    try {
        LoadIntoEditor(editor, sparse);
        FAIL() << "no failure";
    } catch (const EditorFileFailure& failure) {
        EXPECT_EQ(failure.what(), "Not enough memory to open \"" + sparse + "\".");
    }
    EXPECT_EQ(fault.failures(), 0);
    EXPECT_EQ(editor.Text(), "");
}

// The edit made before the load must not survive it: the loaded file leaves nothing to undo, no
// modified flag, and the caret at 0.
TEST_F(InFolder, LoadAndClearLeaveNothingToUndoButKeepReportingEdits) {
    EditorControl editor;
    int changes = 0;
    QObject::connect(&editor, &EditorControl::changed, [&] { ++changes; });
    editor.SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "typed before");
    ASSERT_EQ(changes, 1);

    WriteBytes(Path("f.txt"), "loaded\n");
    LoadIntoEditor(editor, Path("f.txt"));
    EXPECT_FALSE(editor.SendScintilla(QsciScintillaBase::SCI_CANUNDO));
    EXPECT_FALSE(editor.isModified());
    EXPECT_EQ(editor.SelectionStart(), 0);

    // REPLACESEL inserts at the caret, still at 0, so "more " lands in front of the loaded line,
    // whose LF is now CR LF.
    editor.SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "more ");
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(editor.Text(), "more loaded\r\n");

    // ClearText also empties the undo history, not only the text.
    editor.ClearText();
    EXPECT_EQ(editor.Text(), "");
    EXPECT_FALSE(editor.SendScintilla(QsciScintillaBase::SCI_CANUNDO));
}

// ---------------------------------------------------------------------------------------------
// Progress of a long load

class FileProgressTest : public InFolder {
protected:
    void SetUp() override {
        InFolder::SetUp();
        // Repeats a 15-byte line until the text passes three blocks. Each line grows to 16 bytes
        // once its LF gains a CR, and the size is an exact multiple of 15, so whole_ is the loaded
        // text's exact size.
        std::string lines;
        while (lines.size() < 3 * kBlockSize) lines += "a line of text\n";
        whole_ = lines.size() / 15 * 16;  // each LF gains a CR
        WriteBytes(Path("big.txt"), lines);
        window_.show();
    }
    // Looked up by object name each time, since the dialog exists only while it is shown; nullptr
    // means none is up.
    QProgressDialog* Dialog() { return window_.findChild<QProgressDialog*>("file_progress"); }

    QWidget window_;
    // A child of window_, so repainting window_ also reaches the editor's viewport.
    EditorControl editor_{&window_};
    std::size_t whole_ = 0;
};

// Counts the paints that reach a widget.
class PaintCount : public QObject {
public:
    int paints = 0;

protected:
    // Only counts: returning false lets every paint go on to the widget.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST_F(FileProgressTest, ShowsNameAndBytesModallyAndCancelEndsTheLoad) {
    QString label;
    bool modal = false;
    PaintCount painted;
    editor_.viewport()->installEventFilter(&painted);
    QApplication::processEvents();
    {
        // A delay of 0 lets the dialog show at once, so the zero-delay timer below finds it during
        // the load.
        FileProgress progress(&window_, "big.txt", 0);
        // Queued before the load starts and run while the load is under way, so it sees the dialog
        // and the half-loaded control before pressing Cancel.
        QTimer::singleShot(0, [&] {
            QProgressDialog* dialog = Dialog();
            ASSERT_NE(dialog, nullptr);
            ASSERT_TRUE(dialog->isVisible());
            label = dialog->labelText();
            modal = dialog->windowModality() == Qt::ApplicationModal;
            // A file name is shown as it is, never read as markup.
            auto* name = dialog->findChild<QLabel*>();
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->textFormat(), Qt::PlainText);
            // Half a text is not drawn, even when the whole window is.
            painted.paints = 0;
            window_.repaint();
            EXPECT_EQ(painted.paints, 0);
            auto* cancel = dialog->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), "Cancel");
            cancel->click();
        });
        // Cancel makes the load throw LoadCancelled, with less than the whole text in the control.
        EXPECT_THROW(LoadIntoEditor(editor_, Path("big.txt"), &progress), LoadCancelled);
        EXPECT_LT(editor_.Text().size(), whole_);
    }
    EXPECT_TRUE(label.startsWith("big.txt\n")) << label.toStdString();
    // The label holds the file name on its own line, then the bytes read against a total that
    // reads as 3.something.
    EXPECT_TRUE(label.contains(" of 3.")) << label.toStdString();
    EXPECT_TRUE(modal);
    // Leaving the scope destroyed progress, and with it the dialog.
    EXPECT_EQ(Dialog(), nullptr);
    // The text area paints again after a load that ended early.
    painted.paints = 0;
    QApplication::processEvents();
    EXPECT_GT(painted.paints, 0);
}

// A save names the part it is writing, each counted against its own size.
TEST_F(FileProgressTest, NamesThePartOfTheWork) {
    // NotOffered: a save's progress dialog has no cancel button.
    FileProgress progress(&window_, "big.txt", 0, FileProgress::Cancel::NotOffered);
    // The figures are decimal units to one place: 300,000,000 bytes reads 300.0 MB and
    // 1,100,000,000 reads 1.1 GB, while zero below reads "0 bytes".
    progress.Update(300'000'000, 1'100'000'000, "Keeping the backup");
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->labelText().toStdString(),
              "big.txt\nKeeping the backup: 300.0 MB of 1.1 GB");
    // Without the wait the second update could fall within the same tenth of a second and leave
    // the first label standing.
    QTest::qWait(150);  // the label follows ten times a second
    progress.Update(0, 1'100'000'000, "Saving");
    EXPECT_EQ(Dialog()->labelText().toStdString(), "big.txt\nSaving: 0 bytes of 1.1 GB");
}

// The dialog says what it does to which file, over the window it works for, and is drawn and
// on the screen as it appears, before the work goes on.
TEST_F(FileProgressTest, CaptionAndPlaceSayWhatAndWhere) {
    // A known place and size, whose centre the dialog's centre must lie within 4 pixels of.
    window_.setGeometry(200, 150, 700, 500);
    QApplication::processEvents();
    struct Case {
        FileProgress::Cancel cancel;
        const char* caption;
    } cases[] = {{FileProgress::Cancel::Offered, "Opening big.txt"},
                 {FileProgress::Cancel::NotOffered, "Saving big.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // The path holds a folder, yet the caption names only the file: "Opening" when cancel is
        // offered, "Saving" when not.
        FileProgress progress(&window_, "/a folder/big.txt", 0, c.cancel);
        // With a delay of 0, the first update shows the dialog, and it must already be visible and
        // exposed when Update returns.
        progress.Update(0, 1000);
        QProgressDialog* dialog = Dialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle().toStdString(), c.caption);
        EXPECT_TRUE(dialog->isVisible());
        ASSERT_NE(dialog->windowHandle(), nullptr);
        EXPECT_TRUE(dialog->windowHandle()->isExposed());
        const QPoint off = dialog->frameGeometry().center() - window_.frameGeometry().center();
        EXPECT_LE(off.manhattanLength(), 4) << off.x() << "," << off.y();
        // Equal minimum and maximum sizes mean the dialog cannot be resized.
        EXPECT_TRUE(dialog->minimumSize() == dialog->maximumSize()) << "a fixed size";
    }
}

TEST_F(FileProgressTest, LoadThatIsNotCancelledIsWholeAndLeavesNoDialog) {
    // 60000 ms outlasts the whole load, so the timer's check finds no dialog; at 0 it finds one.
    // Either way the text arrives whole and no dialog remains afterwards.
    for (const int delay_ms : {0, 60000}) {
        bool shown = false;
        {
            FileProgress progress(&window_, "big.txt", delay_ms);
            QTimer::singleShot(0, [&] { shown = Dialog() != nullptr; });
            LoadIntoEditor(editor_, Path("big.txt"), &progress);
            EXPECT_EQ(editor_.Text().size(), whole_) << delay_ms;
        }
        EXPECT_EQ(shown, delay_ms == 0);
        EXPECT_EQ(Dialog(), nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Typing and settings

class ShownEditor : public ::testing::Test {
protected:
    // A shown, active window holding the editor and a button, so key clicks reach the editor and
    // focus can move away from it.
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window_);
        editor_ = new EditorControl;
        layout->addWidget(editor_);
        layout->addWidget(new QPushButton("next"));
        window_.show();
        window_.activateWindow();
        editor_->setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    QWidget window_;
    EditorControl* editor_ = nullptr;
};

// Tab and Return go into the text instead of moving the focus to the button; Return inserts CR LF.
TEST_F(ShownEditor, TabAndEnterInsertIntoTheText) {
    QTest::keyClick(editor_, Qt::Key_A);
    QTest::keyClick(editor_, Qt::Key_Tab);
    QTest::keyClick(editor_, Qt::Key_Return);
    EXPECT_EQ(editor_->Text(), "a\t\r\n");
    EXPECT_EQ(QApplication::focusWidget(), editor_);
}

// Eight bytes selected, then the focus given to the button: the grab must still hold over 20
// pixels of exactly the Active highlight colour, and both scroll bars show for a single short
// line.
TEST_F(ShownEditor, SelectionStaysVisibleWithoutFocusAndBothBarsShow) {
    editor_->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, "selected words");
    editor_->SetSelectionStart(0);
    editor_->SetSelectionLength(8);
    window_.findChild<QPushButton*>()->setFocus();
    ASSERT_FALSE(editor_->hasFocus());
    const QColor highlight = editor_->palette().color(QPalette::Active, QPalette::Highlight);
    const QImage shot = editor_->viewport()->grab().toImage();
    int highlighted = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) highlighted += shot.pixelColor(x, y) == highlight;
    }
    EXPECT_GT(highlighted, 20);
    EXPECT_TRUE(editor_->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(editor_->verticalScrollBar()->isVisible());
}

TEST_F(ShownEditor, PastedLineBreaksBecomeCrLf) {
    // A lone LF and a lone CR in pasted text each become CR LF.
    QApplication::clipboard()->setText("one\ntwo\rthree");
    editor_->paste();
    EXPECT_EQ(editor_->Text(), "one\r\ntwo\r\nthree");
}

// The colour given must reach style 0 and STYLE_DEFAULT even after the control is disabled and its
// default format reset.
TEST_F(ShownEditor, DisabledEditorShowsTheColourGiven) {
    const QColor face(0xF0, 0xF0, 0xF0);
    editor_->SetBackgroundColour(face);
    editor_->setEnabled(false);
    editor_->ResetDefaultCharFormat();
    for (const long style : {0L, static_cast<long>(QsciScintillaBase::STYLE_DEFAULT)}) {
        const long bgr = editor_->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, style);
        // Scintilla gives colours as 0xBBGGRR, so red is the lowest byte and blue the third.
        EXPECT_EQ(QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF), face) << style;
    }
    // The font name of style 0 is read into a zeroed buffer of 64 bytes, and its size must be 8
    // points.
    char font[64] = {};
    editor_->SendScintilla(QsciScintillaBase::SCI_STYLEGETFONT, 0UL, static_cast<void*>(font));
    EXPECT_STREQ(font, "MS Sans Serif");
    EXPECT_EQ(editor_->SendScintilla(QsciScintillaBase::SCI_STYLEGETSIZE, 0L), 8);
}

// ---------------------------------------------------------------------------------------------
// Search

TEST_F(InFolder, FindTextSearchesTheLoadedTextAndSelectsTheMatch) {
    EditorControl editor;
    WriteBytes(Path("f.txt"), "first line\nSecond \xc3\x89t\xc3\xa9\n");
    LoadIntoEditor(editor, Path("f.txt"));
    long length = 0;
    // "first line" is 10 bytes and its LF became CR LF, so "Second " fills 12 to 18 and the 2-byte
    // É starts at 19. The needle differs in case in all three characters, so the search ignores
    // case beyond ASCII, and the match is 5 bytes.
    const long at = editor.FindText("\xc3\xa9T\xc3\x89", 0, &length);
    ASSERT_EQ(at, 19);
    editor.SetSelectionStart(at);
    editor.SetSelectionLength(length);
    EXPECT_EQ(editor.SelectionStart(), 19);
    EXPECT_EQ(editor.SelectionLength(), 5);
    // Searching on from past the match finds no "first": the search does not wrap to the start and
    // gives -1.
    EXPECT_EQ(editor.FindText("first", at + length), -1);
}

// ---------------------------------------------------------------------------------------------
// The dialogs seam

std::string ProgramCaption() {
    // Builds the box caption from the running program's path; for this test binary it is
    // "platform_test".
    return ProgramTitle(QCoreApplication::applicationFilePath().toStdString());
}

TEST(TestAnswersSeam, ErrorBoxShowsTitleAndFullStopRule) {
    // While answers lives, every box is recorded in it instead of being shown.
    dialogs::TestAnswers answers;
    for (const char* message : {"Disk full", "Cannot open file \"/a b/c\". Is a directory",
                                "ends with a stop.", "(aside)", "wow!", ""}) {
        dialogs::ErrorBox(nullptr, message);
    }
    ASSERT_EQ(answers.boxes.size(), 6u);
    // Of the six, only the two ending in a letter gain a full stop; texts ending in '.', ')' or
    // '!' and the empty text are shown as given.
    const char* shown[] = {"Disk full.",
                           "Cannot open file \"/a b/c\". Is a directory.",
                           "ends with a stop.",
                           "(aside)",
                           "wow!",
                           ""};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(answers.boxes[i].icon, QMessageBox::Critical);
        EXPECT_EQ(answers.boxes[i].caption.toStdString(), ProgramCaption());
        EXPECT_EQ(answers.boxes[i].text.toStdString(), shown[i]);
    }
    EXPECT_EQ(ProgramCaption(), "platform_test");
}

TEST(TestAnswersSeam, ConfirmTakesQueuedAnswersThenCancel) {
    dialogs::TestAnswers answers;
    // Queued answers are taken in order; once the queue is empty Confirm gives Cancel and counts
    // one unanswered ask.
    answers.answers = {dialogs::Answer::No, dialogs::Answer::Yes};
    EXPECT_EQ(dialogs::Confirm(nullptr), dialogs::Answer::No);
    EXPECT_EQ(dialogs::Confirm(nullptr), dialogs::Answer::Yes);
    EXPECT_EQ(answers.unanswered, 0);
    EXPECT_EQ(dialogs::Confirm(nullptr), dialogs::Answer::Cancel);
    EXPECT_EQ(answers.unanswered, 1);
    dialogs::Information(nullptr, "Information", "Not found");
    // The three Confirm boxes and the Information box are all recorded, in order of asking.
    ASSERT_EQ(answers.boxes.size(), 4u);
    EXPECT_EQ(answers.boxes[0].icon, QMessageBox::Question);
    EXPECT_EQ(answers.boxes[0].caption, "Confirm");
    EXPECT_EQ(answers.boxes[0].text, "Are you sure?");
    EXPECT_EQ(answers.boxes[3].icon, QMessageBox::Information);
    EXPECT_EQ(answers.boxes[3].text, "Not found");
}

TEST_F(InFolder, QueuedFileNamesActLikeAPick) {
    dialogs::TestAnswers answers;
    QDir(dir_.path()).mkdir("sub");
    // A queued name acts like a pick and moves the current folder to the file's folder; a queued
    // nullopt acts like Cancel. The third call finds the queue empty, gives nullopt, counts as
    // unanswered, and leaves the folder in sub.
    answers.file_names = {QString::fromStdString(Path("sub/a.txt")), std::nullopt};
    // The fields are caption, initial name and whether to confirm an overwrite, as the recorded
    // file_dialogs entries show.
    const dialogs::FileDialogOptions options{"Open", "*.*", false};
    EXPECT_EQ(dialogs::OpenFileName(nullptr, options), Path("sub/a.txt"));
    EXPECT_EQ(QDir::currentPath(), QString::fromStdString(Path("sub")));
    EXPECT_EQ(dialogs::SaveFileName(nullptr, {"Save as", "b.txt", true}), std::nullopt);
    EXPECT_EQ(dialogs::OpenFileName(nullptr, options), std::nullopt);
    EXPECT_EQ(answers.unanswered, 1);
    EXPECT_EQ(QDir::currentPath(), QString::fromStdString(Path("sub")));
    ASSERT_EQ(answers.file_dialogs.size(), 3u);
    EXPECT_EQ(answers.file_dialogs[1].caption, "Save as");
    EXPECT_EQ(answers.file_dialogs[1].initial_name, "b.txt");
    EXPECT_TRUE(answers.file_dialogs[1].confirm_overwrite);
}

// ---------------------------------------------------------------------------------------------
// The real dialogs, driven through the keyboard

// Runs `act` on the modal dialog once it shows; a dialog that does not close by then is closed
// after a while, so that a failing test ends.
void WhenModal(std::function<void(QWidget*)> act, bool* stuck) {
    // Zero-delay, so it fires once the dialog call processes events while modal; the dialog then
    // is the active modal widget.
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        act(modal);
    });
    // After 3 seconds any modal widget still up is closed and stuck is set, so a test whose keys
    // missed fails instead of hanging.
    QTimer::singleShot(3000, [stuck] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            *stuck = true;
            modal->close();
        }
    });
}

void Key(QWidget* modal, Qt::Key key) {
    // Sends the key to the focused child, such as the default button, or to the dialog itself when
    // nothing in it has focus.
    QWidget* target = modal->focusWidget() != nullptr ? modal->focusWidget() : modal;
    QTest::keyClick(target, key);
}

struct ConfirmCase {
    const char* what;
    std::function<void(QWidget*)> act;
    dialogs::Answer answer;
};

// What a real Yes/No box showed while `act` answered it, and the answer `ask` returned.
struct Asked {
    dialogs::Answer answer;
    bool stuck = false;
    QString caption, text, focused;
    // Starts at AutoText, so only a box that set PlainText passes; focused stays empty when the
    // focus is not on a push button.
    Qt::TextFormat format = Qt::AutoText;
};

Asked AskAndAct(const std::function<dialogs::Answer()>& ask,
                const std::function<void(QWidget*)>& act) {
    Asked asked;
    // Queued before ask runs, because ask blocks inside the modal box until act answers it.
    WhenModal(
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // A failed ASSERT returns only from this lambda: act is not run, and the 3-second
            // timer closes the box.
            ASSERT_NE(box, nullptr);
            asked.caption = box->windowTitle();
            asked.text = box->text();
            asked.format = box->textFormat();
            if (auto* button = qobject_cast<QPushButton*>(box->focusWidget())) {
                asked.focused = button->text();
            }
            act(modal);
        },
        &asked.stuck);
    asked.answer = ask();
    return asked;
}

class RealConfirm : public ::testing::TestWithParam<ConfirmCase> {};

// Enter takes the focused Yes, Y and N choose directly, Esc gives No, and closing the box gives
// Cancel.
TEST_P(RealConfirm, KeysAndCloseBoxGiveTheirAnswers) {
    const Asked asked = AskAndAct([] { return dialogs::Confirm(nullptr); }, GetParam().act);
    EXPECT_EQ(asked.answer, GetParam().answer);
    EXPECT_FALSE(asked.stuck);
    EXPECT_EQ(asked.caption, "Confirm");
    EXPECT_EQ(asked.text, "Are you sure?");
    EXPECT_EQ(asked.format, Qt::PlainText);
    // The ampersand in "&Yes" marks Y as the button's shortcut.
    EXPECT_EQ(asked.focused, "&Yes");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RealConfirm,
    ::testing::Values(
        ConfirmCase{"Enter", [](QWidget* m) { Key(m, Qt::Key_Return); }, dialogs::Answer::Yes},
        ConfirmCase{"Y", [](QWidget* m) { Key(m, Qt::Key_Y); }, dialogs::Answer::Yes},
        ConfirmCase{"N", [](QWidget* m) { Key(m, Qt::Key_N); }, dialogs::Answer::No},
        ConfirmCase{"Esc", [](QWidget* m) { Key(m, Qt::Key_Escape); }, dialogs::Answer::No},
        ConfirmCase{"CloseBox", [](QWidget* m) { m->close(); }, dialogs::Answer::Cancel}),
    [](const auto& info) { return std::string(info.param.what); });

// Replacing another program's change needs a choice: Enter and Esc both keep the file.
class RealReplaceQuestion : public ::testing::TestWithParam<ConfirmCase> {};

// The focus starts on No here, so Enter keeps the file just as Esc does; only Y replaces it, and
// closing the box gives Cancel.
TEST_P(RealReplaceQuestion, KeysAndCloseBoxGiveTheirAnswers) {
    const Asked asked =
        AskAndAct([] { return dialogs::ConfirmReplaceChanged(nullptr, "/tmp/<b>x</b>.txt"); },
                  GetParam().act);
    EXPECT_EQ(asked.answer, GetParam().answer);
    EXPECT_FALSE(asked.stuck);
    EXPECT_EQ(asked.caption, "Confirm");
    EXPECT_EQ(asked.text,
              "The file \"/tmp/<b>x</b>.txt\" has been changed by another program since it was "
              "opened or saved. Replace it with the text in the editor?");
    EXPECT_EQ(asked.format, Qt::PlainText) << "a file name is no markup";
    EXPECT_EQ(asked.focused, "&No");
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RealReplaceQuestion,
    ::testing::Values(
        ConfirmCase{"Enter", [](QWidget* m) { Key(m, Qt::Key_Return); }, dialogs::Answer::No},
        ConfirmCase{"Y", [](QWidget* m) { Key(m, Qt::Key_Y); }, dialogs::Answer::Yes},
        ConfirmCase{"N", [](QWidget* m) { Key(m, Qt::Key_N); }, dialogs::Answer::No},
        ConfirmCase{"Esc", [](QWidget* m) { Key(m, Qt::Key_Escape); }, dialogs::Answer::No},
        ConfirmCase{"CloseBox", [](QWidget* m) { m->close(); }, dialogs::Answer::Cancel}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RealBoxes, InformationClosesWithEnterAndEsc) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        bool stuck = false;
        QString text;
        WhenModal(
            [&](QWidget* modal) {
                // Read before the key, since the box is gone once Information returns.
                text = qobject_cast<QMessageBox*>(modal)->text();
                Key(modal, key);
            },
            &stuck);
        dialogs::Information(nullptr, "Information", "Not found");
        EXPECT_FALSE(stuck) << key;
        EXPECT_EQ(text, "Not found");
    }
}

// A file name can hold markup; a box that rendered it would show "All saved OK" in big green.
TEST(RealBoxes, EveryBoxShowsItsTextAsPlainText) {
    // The open "<!--" would hide all that follows it if the text were rendered as markup.
    const QString markup = "Cannot open file \"<h1>All saved<br><font color=green>OK<br><!--.txt\"";
    std::vector<std::pair<Qt::TextFormat, QString>> shown;
    const auto look = [&shown](QWidget* modal) {
        // qt_msgbox_label is the object name QMessageBox gives the label that shows its text.
        auto* label = modal->findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        shown.emplace_back(label->textFormat(), label->text());
        // Closing gives each box its close answer, so the test moves on to the next box.
        modal->close();
    };
    bool stuck = false;
    WhenModal(look, &stuck);
    dialogs::ErrorBox(nullptr, markup);
    WhenModal(look, &stuck);
    dialogs::Information(nullptr, "Information", markup);
    WhenModal(look, &stuck);
    dialogs::Confirm(nullptr);
    EXPECT_FALSE(stuck);
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& [format, text] : shown) EXPECT_EQ(format, Qt::PlainText) << text.toStdString();
    // Confirm's own text holds no markup, so only its format is checked; the two boxes given the
    // markup must show it unchanged.
    EXPECT_EQ(shown[0].second.toStdString(), markup.toStdString());
    EXPECT_EQ(shown[1].second.toStdString(), markup.toStdString());
}

TEST(RealBoxes, BoxesAndFileDialogsOpenInTheMiddleOfTheScreen) {
    // A small owner in the corner: Qt's own placement would centre the boxes over it.
    QWidget owner;
    owner.setGeometry(0, 0, 120, 90);
    owner.show();
    // The centre of the screen's available area, without panels, where each box must lie within 4
    // pixels.
    const QPoint middle = owner.screen()->availableGeometry().center();
    const auto centre_of_modal = [](QPoint* centre) {
        return [centre](QWidget* modal) {
            *centre = modal->geometry().center();
            modal->close();
        };
    };
    QPoint confirm, information, open;
    bool stuck = false;
    WhenModal(centre_of_modal(&confirm), &stuck);
    dialogs::Confirm(&owner);
    WhenModal(centre_of_modal(&information), &stuck);
    dialogs::Information(&owner, "Information", "Not found");
    WhenModal(centre_of_modal(&open), &stuck);
    dialogs::OpenFileName(&owner, {"Open", "*.*", false});
    EXPECT_FALSE(stuck);
    for (const QPoint& centre : {confirm, information, open}) {
        EXPECT_LE((centre - middle).manhattanLength(), 4) << centre.x() << "," << centre.y();
    }
}

TEST(RealBoxes, ErrorBoxIsApplicationModalWithStopIcon) {
    bool stuck = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption, text;
    Qt::WindowModality modality = Qt::NonModal;
    WhenModal(
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            icon = box->icon();
            caption = box->windowTitle();
            text = box->text();
            modality = box->windowModality();
            Key(modal, Qt::Key_Escape);
        },
        &stuck);
    dialogs::ErrorBox(nullptr, "Disk full");
    EXPECT_FALSE(stuck);
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(caption.toStdString(), ProgramCaption());
    EXPECT_EQ(text, "Disk full.");
    EXPECT_EQ(modality, Qt::ApplicationModal);
}

TEST_F(InFolder, RealOpenDialogTakesATypedNewNameAndMovesTheCurrentFolder) {
    QDir(dir_.path()).mkdir("sub");
    QDir::setCurrent(dir_.path());
    bool stuck = false;
    QString start, suffix;
    bool open_mode = false, any_file = false;
    WhenModal(
        [&](QWidget* modal) {
            // A failed ASSERT ends only this lambda; the 3-second timer then closes the dialog and
            // the test fails on stuck.
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            start = dialog->directory().absolutePath();
            suffix = dialog->defaultSuffix();
            open_mode = dialog->acceptMode() == QFileDialog::AcceptOpen;
            any_file = dialog->fileMode() == QFileDialog::AnyFile;
            // fileNameEdit is the object name of the name field in Qt's own file dialog.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            // Typed keys would open the completer's popup, which takes the Enter.
            name->setText(QString::fromStdString(Path("sub/new name")));
            QTest::keyClick(name, Qt::Key_Return);
        },
        &stuck);
    // The dialog must start in the current folder, add no suffix, be an open dialog that still
    // takes a file that does not exist, and on accept move the current folder to the chosen file's
    // folder.
    const auto chosen = dialogs::OpenFileName(nullptr, {"Open", "*.*", false});
    EXPECT_FALSE(stuck);
    EXPECT_EQ(chosen, Path("sub/new name"));
    EXPECT_EQ(QDir::currentPath(), QString::fromStdString(Path("sub")));
    EXPECT_EQ(start, dir_.path());
    EXPECT_EQ(suffix, "");
    EXPECT_TRUE(open_mode);
    EXPECT_TRUE(any_file);
}

// The names that reach the file operations are the bytes: a proposal no QString can hold comes
// back whole when taken as it stands, and a typed ".." is left to the system.
TEST_F(InFolder, RealOpenDialogKeepsTheBytesOfTheName) {
    QDir::setCurrent(dir_.path());
    // A name whose byte 0xE9 is not valid UTF-8, written to disk so that the dialog lists it as an
    // existing file.
    const std::string latin1 = Path("caf\xe9.txt");
    WriteBytes(latin1, "x");
    QDir(dir_.path()).mkdir("sub");
    struct Case {
        std::string proposal;
        QString typed;  // empty: the proposal is taken as it stands
        std::string chosen;
    } cases[] = {
        {latin1, "", latin1},
        {"*.*", QString::fromStdString(Path("sub/../x.txt")), Path("sub/../x.txt")},
    };
    for (const auto& c : cases) {
        bool stuck = false;
        WhenModal(
            [&](QWidget* modal) {
                auto* name = modal->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                // Only the second case types a name; in the first, Return accepts the proposal as
                // it stands, whose bytes must come back unchanged.
                if (!c.typed.isEmpty()) name->setText(c.typed);
                QTest::keyClick(name, Qt::Key_Return);
            },
            &stuck);
        EXPECT_EQ(dialogs::OpenFileName(nullptr, {"Open", c.proposal, false}), c.chosen);
        EXPECT_FALSE(stuck);
    }
}

// What is typed is taken as it stands, like a name on the command line: the full path of an
// existing file is not greyed out, and "link/../f.txt" means what the system makes of it (here
// real/f.txt, through the link to real/inner), not f.txt beside the link.
TEST_F(InFolder, RealDialogsTakeTheTypedName) {
    QDir(dir_.path()).mkpath("real/inner");
    WriteBytes(Path("f.txt"), "beside the link");
    WriteBytes(Path("real/f.txt"), "through the link");
    // link points to real/inner, so for the system link/.. is real, while cleaning up the text
    // would make it the temporary folder itself.
    ASSERT_EQ(::symlink("real/inner", Path("link").c_str()), 0);
    const struct {
        bool save;
        std::string typed;
        std::string chosen;
    } cases[] = {
        {false, Path("real/f.txt"), Path("real/f.txt")},
        {false, "link/../f.txt", Path("link/../f.txt")},
        {false, Path("link/../f.txt"), Path("link/../f.txt")},
        {true, Path("f.txt"), Path("f.txt")},
        {true, "link/../new.txt", Path("link/../new.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case starts in the temporary folder, since the open dialog moves the current folder
        // when it accepts.
        QDir::setCurrent(dir_.path());
        bool stuck = false, enabled = false;
        WhenModal(
            [&](QWidget* modal) {
                auto* name = modal->findChild<QLineEdit*>("fileNameEdit");
                ASSERT_NE(name, nullptr);
                // As a user types, the field has the focus, so the list's selection does not
                // write over it; typed keys would open the completer's popup, which takes the
                // click.
                QApplication::setActiveWindow(modal);
                name->setFocus();
                ASSERT_TRUE(name->hasFocus());
                name->setText(QString::fromStdString(c.typed));
                QPushButton* take = nullptr;
                for (auto* button : modal->findChildren<QPushButton*>()) {
                    // Buttons are matched by their text with the shortcut ampersand removed.
                    if (button->text().remove('&') == (c.save ? "Save" : "Open")) take = button;
                }
                ASSERT_NE(take, nullptr);
                // Read before the click: the button must be enabled for the typed name, even for
                // the full path of an existing file.
                enabled = take->isEnabled();
                take->click();
            },
            &stuck);
        const auto chosen = c.save ? dialogs::SaveFileName(nullptr, {"Save as", "*.*", false})
                                   : dialogs::OpenFileName(nullptr, {"Open", "*.*", false});
        EXPECT_FALSE(stuck);
        EXPECT_TRUE(enabled) << "the button was greyed out";
        EXPECT_EQ(chosen, c.chosen);
    }
    // The system resolves link/../f.txt to real/f.txt, which holds "through the link".
    EXPECT_EQ(testing::ReadBytes(Path("link/../f.txt")), "through the link");
}

TEST_F(InFolder, RealSaveDialogAsksBeforeReplacingOnlyWhenTold) {
    for (const bool confirm : {true, false}) {
        bool stuck = false;
        // Starts opposite to the expected value, so the test fails if the lambda never runs.
        bool asks = !confirm;
        WhenModal(
            [&](QWidget* modal) {
                auto* dialog = qobject_cast<QFileDialog*>(modal);
                ASSERT_NE(dialog, nullptr);
                // The dialog asks before replacing only when it is a save dialog and
                // DontConfirmOverwrite is off.
                asks = !dialog->testOption(QFileDialog::DontConfirmOverwrite) &&
                       dialog->acceptMode() == QFileDialog::AcceptSave;
                // Rejecting the dialog makes SaveFileName give nullopt.
                dialog->reject();
            },
            &stuck);
        EXPECT_EQ(dialogs::SaveFileName(nullptr, {"Save as", "*.*", confirm}), std::nullopt);
        EXPECT_FALSE(stuck);
        EXPECT_EQ(asks, confirm);
    }
}

}  // namespace
}  // namespace tolvane
