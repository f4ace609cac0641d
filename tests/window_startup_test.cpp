// Start-up and loading a file: what the window shows for each command line, and when loading fails.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStyle>
#include <chrono>
#include <thread>

#include "app/command_line.h"
#include "drawn/menu_colour.h"
#include "tests/fault_shim.h"
#include "tests/window_fixture.h"

namespace tolvane::testing {
namespace {

TEST(CommandLine, TheShellsSplitIsKept) {
    using Args = std::vector<std::string>;
    char program[] = "tolvane", empty[] = "", name[] = "my file.txt";
    char* argv[] = {program, empty, name, nullptr};
    EXPECT_EQ(ProgramArguments(3, argv), Args{"my file.txt"}) << "empty arguments count as none";
}

// Started from a script with its standard streams closed, the program itself must put something
// in their place before it opens a file: else the file a Save opens takes number 2, and whatever
// the toolkit prints lands in it.
TEST(ProgramStart, ClosedStandardStreamsAreTheNullDeviceBeforeAnyFileIsOpened) {
    TempFolder folder;
    WriteBytes(folder / "a.txt", "a\n");
    const pid_t child = ::fork();
    if (child == 0) {
        for (int fd = 0; fd < 1024; ++fd) ::close(fd);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const std::string file = folder / "a.txt";
        ::execl(TOLVANE_EDITOR, TOLVANE_EDITOR, file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto streams = [&] {
        std::string found;
        for (int fd = 0; fd <= 2; ++fd) {
            char to[256] = {};
            const std::string link = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(fd);
            const ssize_t n = ::readlink(link.c_str(), to, sizeof to - 1);
            found += (n > 0 ? std::string(to, static_cast<std::size_t>(n)) : "closed") + " ";
        }
        return found;
    };
    const std::string wanted = "/dev/null /dev/null /dev/null ";
    std::string found = streams();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (found != wanted && std::chrono::steady_clock::now() < deadline &&
           ::waitpid(child, nullptr, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        found = streams();
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(found, wanted);
}

class StartUp : public WindowTest {};

TEST_F(StartUp, CommandLineTable) {
    WriteBytes(folder / "unix.txt", "one\ntwo\n");
    WriteBytes(folder / "pc.txt", "one\r\ntwo\r\n");
    WriteBytes(folder / "empty.txt", "");
    ASSERT_EQ(::mkdir((folder / "a folder").c_str(), 0777), 0);
    WriteBytes(folder / "a folder/my notes.txt", "blank\n");
    const std::string missing = folder / "missing.txt";
    struct Case {
        std::vector<std::string> arguments;
        WindowState state;
        std::string text;
    } cases[] = {
        {{}, StartUpState(), ""},
        {{folder / "unix.txt", folder / "pc.txt"}, StartUpState(), ""},
        {{missing}, StartUpState(), ""},
        {{folder.path()}, StartUpState(), ""},  // a folder is no file to open
        {{folder / "a folder/my notes.txt"},
         LoadedState(FileFormat::Unix, folder / "a folder/my notes.txt"),
         "blank\r\n"},
        {{folder / "unix.txt"},
         LoadedState(FileFormat::Unix, folder / "unix.txt"),
         "one\r\ntwo\r\n"},
        {{folder / "pc.txt"}, LoadedState(FileFormat::PC, folder / "pc.txt"), "one\r\ntwo\r\n"},
        {{folder / "empty.txt"}, LoadedState(FileFormat::Unix, folder / "empty.txt"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "no argument" : c.arguments.front());
        Start(c.arguments);
        EXPECT_EQ(State(), c.state);
        EXPECT_EQ(Text(), c.text);
        EXPECT_TRUE(answers.boxes.empty()) << "start-up shows no message";
        EXPECT_EQ(QApplication::focusWidget(), Control("open_button"));
    }
    // The name that could not be opened stays the Open dialog's proposal.
    Start({missing});
    Click("open_button");
    ASSERT_EQ(answers.file_dialogs.size(), 1u);
    EXPECT_EQ(answers.file_dialogs[0].initial_name, missing);
}

TEST_F(StartUp, RelativeNameIsShownAsWrittenAndStillMeansTheSameFile) {
    WriteBytes(folder / "rel.txt", "old\r\n");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    Start({"rel.txt"});
    // The file dialogs move the current folder; Save must still write the file that was opened.
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_EQ(State(), LoadedState(FileFormat::PC, "rel.txt"));
    ClickFormat("Unix_format");
    Click("save_button");
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_EQ(ReadBytes(folder / "rel.txt"), "old\n");
    EXPECT_EQ(ReadBytes(folder / "rel.txt.bak"), "old\r\n");
}

TEST_F(StartUp, RunsOncePerRunNotAtEveryActivation) {
    WriteBytes(folder / "doc.txt", "doc\n");
    Start({folder / "doc.txt"});
    Type("edited ");
    // Another window takes the focus and gives it back, as a dialog or another program would.
    QWidget other;
    other.show();
    other.activateWindow();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(Text(), "edited doc\r\n") << "the file was loaded again";
    EXPECT_TRUE(Control("save_button")->isEnabled());
}

TEST_F(StartUp, EveryByteReachesTheEditor) {
    const char file[] = "crlf\r\nlf\ncr\rnul\0here\r\nbad \xff\xfe utf8 \xc3\xa9\r";
    const char text[] = "crlf\r\nlf\r\ncr\r\nnul\0here\r\nbad \xff\xfe utf8 \xc3\xa9\r\n";
    const std::string bytes(file, sizeof file - 1);
    WriteBytes(folder / "mixed", bytes);
    Start({folder / "mixed"});
    EXPECT_EQ(Text(), std::string(text, sizeof text - 1));
    EXPECT_EQ(window->fileFormat(), FileFormat::PC);
}

TEST_F(StartUp, ScanFailureLeavesNoDocumentAndKeepsTheNameForTheOpenDialog) {
    WriteBytes(folder / "pc.txt", "pc\r\n");
    Start({folder / "pc.txt"});
    answers.file_names.push_back(folder / "misspelt.txt");
    answers.answers.push_back(dialogs::Answer::Yes);
    Click("open_button");
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Confirm: Are you sure?",
                                                 ErrorCaption() + ": File not found."}));
    EXPECT_EQ(answers.boxes.back().icon, QMessageBox::Critical);
    // pc.txt's text under the new name would let Save write it over a file never read.
    EXPECT_EQ(State(), ClosedState());
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(window->documentFileName(), folder / "misspelt.txt");
    EXPECT_FALSE(Exists(folder / "misspelt.txt"));
}

TEST_F(StartUp, EditorLoadFailureLeavesNoDocument) {
    WriteBytes(folder / "old.txt", "old\n");
    WriteBytes(folder / "locked.txt", "locked\n");
    Start({folder / "old.txt"});
    const std::string locked = folder / "locked.txt";
    fail_open_of = locked.c_str();
    open_passes = 0;  // the load's one open fails, as the format scan's did before it
    answers.file_names.push_back(locked);
    answers.answers.push_back(dialogs::Answer::Yes);
    Click("open_button");
    fail_open_of = nullptr;
    EXPECT_EQ(Boxes().back(), ErrorCaption() + ": File access denied.");
    EXPECT_EQ(State(), ClosedState());
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(ReadBytes(locked), "locked\n");
}

TEST_F(StartUp, EditorLoadFailureAtStartUpIsShown) {
    WriteBytes(folder / "locked.txt", "locked\n");
    const std::string locked = folder / "locked.txt";
    fail_open_of = locked.c_str();
    open_passes = 1;  // start-up's check passes, the load's open fails
    Start({locked});
    fail_open_of = nullptr;
    EXPECT_EQ(Boxes(), std::vector<std::string>{ErrorCaption() + ": File access denied."});
    EXPECT_EQ(State(), ClosedState());
    Click("open_button");
    ASSERT_EQ(answers.file_dialogs.size(), 1u);
    EXPECT_EQ(answers.file_dialogs[0].initial_name, locked);
}

TEST_F(StartUp, LayoutAndTabOrder) {
    Start();
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(3, 3)) << "the frame, not the client area";
    EXPECT_EQ(window->size(), QSize(729, 493));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window must not be resizable";
    struct Place {
        const char* name;
        QRect geometry;
        const char* caption;
    } places[] = {
        {"open_button", {484, 420, 77, 29}, "Open"},
        {"save_button", {404, 420, 73, 29}, "Save"},
        {"close_button", {484, 456, 77, 29}, "Close File"},
        {"about_button", {108, 428, 77, 49}, "Help"},
        {"Exit_button", {616, 428, 81, 49}, "Exit"},
        {"saveas_button", {404, 456, 73, 29}, "Save as"},
        {"new_button", {324, 420, 73, 29}, "New File"},
        {"sfwd", {324, 456, 73, 29}, "Search"},
    };
    for (const auto& p : places) {
        EXPECT_EQ(Control(p.name)->geometry(), p.geometry) << p.name;
        EXPECT_EQ(Control(p.name)->text().toStdString(), p.caption);
        EXPECT_FALSE(Control(p.name)->icon().isNull()) << p.name << " has no glyph";
    }
    EXPECT_EQ(window->editor()->geometry(), QRect(0, 0, 729, 409));
    EXPECT_EQ(Control<QRadioButton>("Unix_format")->geometry(), QRect(208, 432, 85, 17));
    EXPECT_EQ(Control<QRadioButton>("PC_format")->geometry(), QRect(208, 456, 85, 17));

    // Tab walks the enabled controls in order; in the start-up state that is Open, Help, Exit,
    // New File and round again.
    std::vector<std::string> visited;
    for (int i = 0; i < 5; ++i) {
        visited.push_back(QApplication::focusWidget()->objectName().toStdString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"open_button", "about_button", "Exit_button",
                                                 "new_button", "open_button"}));
}

TEST_F(StartUp, EnterOnARadioButtonClicksSaveAndTabInTheEditorIsATab) {
    WriteBytes(folder / "pc.txt", "x\r\n");
    Start({folder / "pc.txt"});
    Control<QRadioButton>("Unix_format")->setFocus();
    QTest::keyClick(Control<QRadioButton>("Unix_format"), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(ReadBytes(folder / "pc.txt.bak"), "x\r\n") << "Enter did not save";
    EXPECT_FALSE(Control("save_button")->isEnabled());

    Type("\t");
    EXPECT_EQ(Text(), "\tx\r\n");
    EXPECT_EQ(QApplication::focusWidget(), window->editor());
}

// Start-up, after Close File and with a document the editor has the colours of the style in use:
// the button face, the closed colour, the base colour; closed never looks open.
TEST_F(StartUp, EditorColoursFollowTheDocumentState) {
    const QPalette colours = QApplication::palette();
    Start();
    EXPECT_EQ(window->editor()->paper(), colours.color(QPalette::Button));
    WriteBytes(folder / "doc.txt", "x\n");
    Start({folder / "doc.txt"});
    EXPECT_EQ(window->editor()->paper(), colours.color(QPalette::Base));
    answers.answers = {dialogs::Answer::Yes};
    Click("close_button");
    EXPECT_EQ(window->editor()->paper(), ClosedEditorColour(colours));
    EXPECT_NE(window->editor()->paper().rgb(), colours.color(QPalette::Base).rgb())
        << "a closed editor looks like an open empty document";
    // A failed load and a cancelled one end closed the same way.
    answers.file_names = {std::string(folder / "missing.txt")};
    Click("open_button");
    EXPECT_EQ(window->editor()->paper(), ClosedEditorColour(colours));
    Start({folder / "doc.txt"});
    answers.cancel_loads = true;
    answers.answers = {dialogs::Answer::Yes};
    answers.file_names = {std::string(folder / "doc.txt")};
    Click("open_button");
    EXPECT_EQ(State(), ClosedState());
    EXPECT_EQ(window->editor()->paper(), ClosedEditorColour(colours));
}

TEST_F(StartUp, MaximiseBoxLeavesTheFixedWindowAtItsSize) {
    Start();
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    window->showMaximized();
    QApplication::processEvents();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(3, 3)) << "the frame, not the client area";
    EXPECT_EQ(window->size(), QSize(729, 493));
    EXPECT_EQ(window->editor()->geometry(), QRect(0, 0, 729, 409));
}

// Each caption fits its control at the form's font: glyph or indicator, spacing and text inside
// the designed width ("Unix Format" once reached the last pixel of its radio button).
TEST_F(StartUp, EveryCaptionFitsItsControl) {
    Start();
    for (QAbstractButton* control : window->findChildren<QAbstractButton*>()) {
        SCOPED_TRACE(control->objectName().toStdString());
        const int text = control->fontMetrics().horizontalAdvance(control->text());
        int needed = text;
        if (qobject_cast<QRadioButton*>(control) != nullptr) {
            const QStyle* style = control->style();
            needed += style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, control) +
                      style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, control);
        } else {
            // The glyph, the gap Qt leaves after it, and the button's frame on both sides.
            needed += control->iconSize().width() + 4 + 2 * 4;
        }
        EXPECT_LE(needed, control->width() - 4)
            << "\"" << control->text().toStdString() << "\" is " << text << " pixels";
    }
}

}  // namespace
}  // namespace tolvane::testing
