// The keyboard: the keys that click the buttons, the editing keys they must leave alone, F3, and
// the Help button's path to the About window as the program wires it.
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <fstream>

#include "app/program.h"
#include "editor_window/find_dialog.h"
#include "tests/window_fixture.h"

namespace tolvane::testing {
namespace {

using dialogs::Answer;

struct Key {
    const char* button;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* tooltip;
};

const Key kKeys[] = {
    {"open_button", Qt::Key_O, Qt::ControlModifier, "Open (Ctrl+O)"},
    {"new_button", Qt::Key_N, Qt::ControlModifier, "New File (Ctrl+N)"},
    {"save_button", Qt::Key_S, Qt::ControlModifier, "Save (Ctrl+S)"},
    {"saveas_button", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "Save as (Ctrl+Shift+S)"},
    {"close_button", Qt::Key_W, Qt::ControlModifier, "Close File (Ctrl+W)"},
    {"Exit_button", Qt::Key_Q, Qt::ControlModifier, "Exit (Ctrl+Q)"},
    {"sfwd", Qt::Key_F, Qt::ControlModifier, "Search (Ctrl+F); Find Next: F3"},
    {"about_button", Qt::Key_F1, Qt::NoModifier, "Help (F1)"},
};

class Keys : public WindowTest {
protected:
    // A loaded document: every button is enabled.
    void Load() {
        WriteBytes(folder / "doc.txt", "alpha\nbeta\n");
        Start({folder / "doc.txt"});
    }
    void Press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(target, key, modifiers);
        QApplication::processEvents();
    }
};

// Each key clicks its button, from the editor (which must not take it for itself) and from a
// button; a disabled button's key does nothing.
TEST_F(Keys, EachKeyClicksItsButtonOnlyWhileItIsEnabled) {
    for (const Key& key : kKeys) {
        SCOPED_TRACE(key.button);
        for (const char* focus : {"Editor", "open_button", "disabled"}) {
            SCOPED_TRACE(focus);
            Load();
            QPushButton* button = Control(key.button);
            EXPECT_EQ(button->toolTip().toStdString(), key.tooltip);
            int clicks = 0;
            QObject::connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
            // Questions answered No, file dialogs cancelled: the window stays as it is.
            answers.answers.assign(2, Answer::No);
            const bool enabled = std::string(focus) != "disabled";
            if (!enabled) button->setEnabled(false);
            QWidget* target = enabled ? window->findChild<QWidget*>(focus) : window->editor();
            target->setFocus();
            const std::size_t boxes = answers.boxes.size();
            Press(target, key.key, key.modifiers);
            EXPECT_EQ(clicks, enabled ? 1 : 0);
            if (!enabled) {
                EXPECT_EQ(answers.boxes.size(), boxes);
            }
            window->findDialog()->close();
            QApplication::processEvents();
        }
    }
}

// The handlers' own rules still hold when a key starts them: Exit asks while a document is open,
// and No keeps the program; Close File asks, and No keeps the document.
TEST_F(Keys, KeysKeepTheQuestionsOfTheirCommands) {
    Load();
    const WindowState loaded = State();
    answers.answers = {Answer::No, Answer::No};
    Press(window->editor(), Qt::Key_Q, Qt::ControlModifier);
    Press(window->editor(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(Boxes(),
              (std::vector<std::string>{"Confirm: Are you sure?", "Confirm: Are you sure?"}));
    EXPECT_EQ(State(), loaded);

    answers.answers = {Answer::Yes};
    Press(window->editor(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(State(), ClosedState());
    Press(Control("open_button"), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), "alpha\nbeta\n") << "no document, nothing to save";
    EXPECT_FALSE(std::ifstream(folder / "doc.txt.bak").good());
}

TEST_F(Keys, SaveKeyAfterAFormatChangeWritesTheNewFormat) {
    Load();
    ClickFormat("PC_format");
    Press(window->editor(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), "alpha\r\nbeta\r\n");
    EXPECT_EQ(ReadBytes(folder / "doc.txt.bak"), "alpha\nbeta\n");
    EXPECT_FALSE(Control("save_button")->isEnabled());
}

// The editing control's own keys reach it: none of them is one of the window's.
TEST_F(Keys, EditingKeysStillWorkInTheEditor) {
    Start();
    Click("new_button");
    Type("abc");
    QWidget* editor = window->editor();
    QClipboard* clipboard = QApplication::clipboard();
    Press(editor, Qt::Key_A, Qt::ControlModifier);
    Press(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "abc");
    Press(editor, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(Text(), "");
    Press(editor, Qt::Key_V, Qt::ControlModifier);
    Press(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Text(), "abcabc");
    Press(editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Text(), "abc");
    Press(editor, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Text(), "abcabc");
    EXPECT_EQ(State(), NewDocumentState()) << "no window command ran";
    EXPECT_TRUE(answers.boxes.empty());
}

TEST_F(Keys, FindNextKeyOpensTheDialogUntilItHasTextThenFinds) {
    Start();
    Press(Control("open_button"), Qt::Key_F3);
    EXPECT_FALSE(window->findDialog()->isVisible()) << "no document, nothing to search";

    WriteBytes(folder / "doc.txt", "one two one\n");
    Start({folder / "doc.txt"});
    Press(window->editor(), Qt::Key_F3);
    EXPECT_TRUE(window->findDialog()->isVisible());
    EXPECT_TRUE(window->findDialogOpen());
    window->findDialog()->findChild<QLineEdit*>("find_text")->setText("ONE");

    window->activateWindow();
    Press(window->editor(), Qt::Key_F3);
    EXPECT_EQ(window->editor()->SelectionStart(), 0);
    Press(window->editor(), Qt::Key_F3);
    EXPECT_EQ(window->editor()->SelectionStart(), 8);
    // In the find dialog, F3 is its Find Next too.
    Press(window->findDialog()->findChild<QLineEdit*>("find_text"), Qt::Key_F3);
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Information: Not found"});
    EXPECT_EQ(window->editor()->SelectionLength(), 0);
}

// main() makes its windows through Program: the About window must be the one Help shows.
TEST(ProgramWiring, HelpButtonAndF1ShowTheAboutWindowModally) {
    dialogs::TestAnswers answers;
    Program program({});
    program.Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&program.nembra()));
    auto* help = program.nembra().findChild<QPushButton*>("about_button");
    ASSERT_NE(help, nullptr);
    for (int by_key = 0; by_key < 2; ++by_key) {
        bool shown = false;
        QTimer::singleShot(0, &program.about(), [&] {
            shown = QApplication::activeModalWidget() == &program.about() &&
                    program.about().isVisible();
            program.about().BitBtn1->click();
        });
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, &program.about(),
                         [&] { program.about().done(-1); });
        watchdog.start(5000);
        if (by_key) {
            // The offscreen platform leaves the closed dialog the active window; a desktop
            // gives the activation back to the main window.
            QApplication::setActiveWindow(&program.nembra());
            QTest::keyClick(help, Qt::Key_F1);
        } else {
            help->click();
        }
        EXPECT_TRUE(shown) << (by_key ? "F1" : "the Help button");
        EXPECT_FALSE(program.about().isVisible());
    }
}

class Zoom : public Keys {
protected:
    long Level() const { return window->editor()->SendScintilla(QsciScintillaBase::SCI_GETZOOM); }
};

// Ctrl++ (with or without Shift, as keyboards give "+"), Ctrl+= and Ctrl+- zoom, Ctrl+0 goes
// back; none of them, nor any other key held with Ctrl, puts a character into the text.
TEST_F(Zoom, KeysZoomAndTypeNothing) {
    Load();
    QWidget* editor = window->editor();
    editor->setFocus();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        long level;
    } steps[] = {
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::Key_Equal, Qt::ControlModifier, 2},
        {Qt::Key_Plus, Qt::ControlModifier, 3},
        {Qt::Key_Minus, Qt::ControlModifier, 2},
        {Qt::Key_0, Qt::ControlModifier, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
        Press(editor, step.key, step.modifiers);
        EXPECT_EQ(Level(), step.level);
    }
    // From a button too: the text is zoomed whatever has the focus.
    Press(Control("open_button"), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(Level(), 1);
    for (const char typed : {'!', '+', '7', 'x', '#'}) {
        QTest::keyClick(editor, typed, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(editor, typed, Qt::ControlModifier);
    }
    QApplication::processEvents();
    EXPECT_EQ(Text(), "alpha\r\nbeta\r\n");
    // Commands held with Ctrl still work: select all, then type over it.
    Press(editor, Qt::Key_A, Qt::ControlModifier);
    Type("new");
    EXPECT_EQ(Text(), "new");
}

// Each load sets the font afresh, and the zoom with it; so does New File.
TEST_F(Zoom, ResetByEachLoadAndNewFile) {
    Load();
    Press(window->editor(), Qt::Key_Equal, Qt::ControlModifier);
    Press(window->editor(), Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_EQ(Level(), 2);
    WriteBytes(folder / "next.txt", "next\n");
    answers.answers.push_back(Answer::Yes);
    answers.file_names.push_back(folder / "next.txt");
    Click("open_button");
    ASSERT_EQ(Text(), "next\r\n");
    EXPECT_EQ(Level(), 0);
    Press(window->editor(), Qt::Key_Equal, Qt::ControlModifier);
    answers.answers.push_back(Answer::Yes);
    Click("new_button");
    EXPECT_EQ(Level(), 0);
}

}  // namespace
}  // namespace tolvane::testing
