// Saving, change tracking and the file commands, checked by the bytes they leave on disk.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTimer>
#include <fstream>

#include "document/editor_text.h"
#include "tests/fault_shim.h"
#include "tests/window_fixture.h"

namespace tolvane::testing {
namespace {

using dialogs::Answer;

class Commands : public WindowTest {
protected:
    std::string Name(const std::string& file) const { return folder / file; }
    // Runs `action` inside the application's own loop and gives the exit code the program asked
    // for, or -1 when it did not ask to end. (QApplication::exec, unlike a local QEventLoop,
    // starts afresh after an exit.)
    int ExitCodeOf(const std::function<void()>& action) {
        // The timer is a local object, so it is destroyed when this function returns; if the
        // action ended the loop first, the timer still pending is never fired into a later exec.
        QTimer after_action;
        after_action.setSingleShot(true);
        // -1 marks a loop that ended only because the action finished without asking the program
        // to end.
        QObject::connect(&after_action, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        // The action is queued with zero delay so that it runs once exec has started the loop, in
        // the same loop that an Exit or a close would end.
        QTimer::singleShot(0, [&] {
            action();
            // The timer starts only after the action returns, so any code the action passed to
            // exit reaches exec first and is the one returned.
            after_action.start(0);
        });
        return QApplication::exec();
    }
};

// The file has CRLF line ends and no line end after its last line, so the save shows both the new
// format and the added final line end.
TEST_F(Commands, PcFileSavedAsUnix) {
    WriteBytes(folder / "pc.txt", "one\r\ntwo\r\nthree");
    Start({folder / "pc.txt"});
    ClickFormat("Unix_format");
    EXPECT_EQ(window->fileFormat(), FileFormat::Unix);
    Click("save_button");
    // "three" gains a line end: "one\r\ntwo\r\nthree" becomes "one\ntwo\nthree\n".
    EXPECT_EQ(ReadBytes(folder / "pc.txt"), "one\ntwo\nthree\n");
    // The backup keeps the exact bytes that were loaded, CRLF and missing final line end included.
    EXPECT_EQ(ReadBytes(folder / "pc.txt.bak"), "one\r\ntwo\r\nthree");
    // After a successful save both Save and Save as are off until the next change.
    EXPECT_FALSE(Control("save_button")->isEnabled());
    EXPECT_FALSE(Control("saveas_button")->isEnabled());
    EXPECT_TRUE(answers.boxes.empty());
}

TEST_F(Commands, LineOverFourMegabytesIsNoticedOnceAtLoad) {
    // The line is (4 << 20) + 100000 = 4294304 bytes, just over four binary megabytes.
    const std::string line((4u << 20) + 100'000, 'w');
    WriteBytes(folder / "long.txt", "short\n" + line + "\nshort\n");
    // As many bytes in short lines draw no notice.
    std::string lines;
    while (lines.size() < line.size()) lines += "a short line of words\n";
    // lines.txt holds as many bytes in 22-byte lines, so a notice for it would show the check
    // counted the file rather than its longest line.
    WriteBytes(folder / "lines.txt", lines);
    Start({folder / "lines.txt"});
    EXPECT_TRUE(answers.boxes.empty());
    Start({folder / "long.txt"});
    // 4294304 / 1048576 is about 4.095, which the message shows as "4.1 MB".
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Information: The file \"" + Name("long.txt") +
                                                "\" has a line of 4.1 MB; editing it will be "
                                                "slow."});
    // The editor text has "\r\n" line ends even for this Unix file.
    EXPECT_EQ(Text(), "short\r\n" + line + "\r\nshort\r\n");  // nothing else changes
    ASSERT_EQ(answers.boxes.size(), 1u);
    EXPECT_EQ(answers.boxes[0].icon, QMessageBox::Information);
    // Typing after the load raises no second notice.
    Type("x");
    EXPECT_EQ(answers.boxes.size(), 1u);
}

// In a Unix file the save adds a missing final line end and changes nothing else: "a\nb" becomes
// "a\nb\n", and an empty file becomes one empty line, "\n".
TEST_F(Commands, UnixFileSavedUnchanged) {
    struct Case {
        std::string bytes, saved;
    } cases[] = {{"a\nb\n", "a\nb\n"}, {"a\nb", "a\nb\n"}, {"", "\n"}, {"\n\n", "\n\n"}};
    // Each case restarts the window on freshly written bytes, so the save replaces the previous
    // case's backup with this case's bytes.
    for (const auto& c : cases) {
        WriteBytes(folder / "u.txt", c.bytes);
        Start({folder / "u.txt"});
        Click("save_button");
        EXPECT_EQ(ReadBytes(folder / "u.txt"), c.saved);
        EXPECT_EQ(ReadBytes(folder / "u.txt.bak"), c.bytes);
    }
}

TEST_F(Commands, NewFileSavedAsThenSaved) {
    Start();
    Click("new_button");
    EXPECT_EQ(State(), NewDocumentState());
    Type("hello");
    EXPECT_FALSE(Control("save_button")->isEnabled()) << "a new document has no file to save to";
    answers.file_names.push_back(Name("a.txt"));
    Click("saveas_button");
    // A new document is saved in Unix format, so "hello" gets "\n".
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "hello\n");
    // Only a.txt exists: the first save of a new document makes no ".bak".
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.txt"}) << "no backup of nothing";
    // After Save as the window is as after loading a.txt, except that nothing is left to save.
    WindowState saved = LoadedState(FileFormat::Unix, folder / "a.txt");
    saved.save = saved.saveas = false;
    EXPECT_EQ(State(), saved);

    // An edit after Save as turns Save on, now that the document has a file.
    Type("!");
    EXPECT_TRUE(Control("save_button")->isEnabled());
    Click("save_button");
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "hello!\n");
    // The second save moves the first save's bytes into the backup.
    EXPECT_EQ(ReadBytes(folder / "a.txt.bak"), "hello\n");
}

// y.txt already holds "old y\n" before the Save as over it.
TEST_F(Commands, SaveAsKeepsTheOldFileInTheNewBackup) {
    WriteBytes(folder / "x.txt", "x\r\n");
    WriteBytes(folder / "y.txt", "old y\n");
    Start({folder / "x.txt"});
    answers.file_names.push_back(Name("y.txt"));
    Click("saveas_button");
    EXPECT_EQ(ReadBytes(folder / "y.txt"), "x\r\n");
    // The new backup beside y.txt holds the bytes of x.txt, the file the document came from, not
    // the "old y\n" that y.txt held.
    EXPECT_EQ(ReadBytes(folder / "y.txt.bak"), "x\r\n");
    // Save as writes only the new name; x.txt is left as it was.
    EXPECT_EQ(ReadBytes(folder / "x.txt"), "x\r\n");
    EXPECT_EQ(window->documentFileName(), Name("y.txt"));
    ASSERT_EQ(answers.file_dialogs.size(), 1u);
    // The Save dialog proposes "*.*" the first time even though the document has a file: its
    // proposal is not the document's name.
    EXPECT_EQ(answers.file_dialogs[0].initial_name, "*.*");
    EXPECT_TRUE(answers.file_dialogs[0].confirm_overwrite);

    Type("more ");
    Click("save_button");
    // "more " was typed at the start of the text, and the PC format carries over: "more x\r\n".
    EXPECT_EQ(ReadBytes(folder / "y.txt"), "more x\r\n");
    // This plain Save backs up y.txt's previous bytes, which are again "x\r\n".
    EXPECT_EQ(ReadBytes(folder / "y.txt.bak"), "x\r\n");
    EXPECT_EQ(ReadBytes(folder / "x.txt"), "x\r\n");

    // The Save dialog proposes the name chosen in it last time.
    Type(" ");
    // The space typed just before this click is needed, because the save turned Save as off.
    Click("saveas_button");
    ASSERT_EQ(answers.file_dialogs.size(), 2u);
    EXPECT_EQ(answers.file_dialogs[1].initial_name, Name("y.txt"));
}

TEST_F(Commands, FormatButtons) {
    WriteBytes(folder / "u.txt", "u\n");
    Start({folder / "u.txt"});
    // The save first turns both Save and Save as off, so that only the format buttons can turn
    // them on again.
    Click("save_button");
    // Clicking the button that is already checked runs nothing.
    ClickFormat("Unix_format");
    EXPECT_FALSE(Control("save_button")->isEnabled());
    EXPECT_FALSE(Control("saveas_button")->isEnabled());
    // Choosing the other format counts as a change: it lights Save and Save as.
    ClickFormat("PC_format");
    EXPECT_EQ(window->fileFormat(), FileFormat::PC);
    // The two format buttons are exclusive: checking PC unchecks Unix.
    EXPECT_FALSE(Control<QRadioButton>("Unix_format")->isChecked());
    EXPECT_TRUE(Control("save_button")->isEnabled());
    EXPECT_TRUE(Control("saveas_button")->isEnabled());
    EXPECT_EQ(Text(), "u\r\n") << "a format change converts nothing until the save";
    Click("save_button");
    // Only the save writes the CRLF line ends.
    EXPECT_EQ(ReadBytes(folder / "u.txt"), "u\r\n");

    // In a new document only Save as is offered.
    Click("new_button");  // no answer queued: the box's close box, which keeps the document
    EXPECT_EQ(window->windowTitle().toStdString(), "Tolvane: " + folder / "u.txt");
    // New asks even though the document was just saved: the question depends on a document being
    // open, not on unsaved changes.
    answers.answers.push_back(Answer::Yes);
    Click("new_button");
    ClickFormat("PC_format");
    // With no file to save to, a format change lights only Save as.
    EXPECT_FALSE(Control("save_button")->isEnabled());
    EXPECT_TRUE(Control("saveas_button")->isEnabled());
}

// Open goes on after Cancel as well as after Yes, while New, Close and Exit go on only after Yes.
TEST_F(Commands, ConfirmationAnswers) {
    struct Case {
        const char* button;
        Answer answer;
        bool goes_on;
    } cases[] = {
        {"open_button", Answer::Yes, true},      {"open_button", Answer::No, false},
        {"open_button", Answer::Cancel, true},   {"new_button", Answer::Yes, true},
        {"new_button", Answer::No, false},       {"new_button", Answer::Cancel, false},
        {"close_button", Answer::Yes, true},     {"close_button", Answer::No, false},
        {"close_button", Answer::Cancel, false}, {"Exit_button", Answer::Yes, true},
        {"Exit_button", Answer::No, false},      {"Exit_button", Answer::Cancel, false},
    };
    WriteBytes(folder / "doc.txt", "doc\n");
    for (const auto& c : cases) {
        // The answer is shown by its enum value, since Answer has no text form here.
        SCOPED_TRACE(std::string(c.button) + " answered " + std::to_string(int(c.answer)));
        // Each case starts a new window on the same file and edits it, so every button has
        // something to confirm.
        Start({folder / "doc.txt"});
        Type("edit ");
        const WindowState before = State();
        // Only this click's boxes and dialogs are left to be checked, and exactly one answer is
        // queued for its question.
        answers.boxes.clear();
        answers.file_dialogs.clear();
        answers.answers = {c.answer};
        // ExitCodeOf is used for every button because Exit ends the application's loop, which a
        // plain Click would not return from.
        const int code = ExitCodeOf([&] { Click(c.button); });
        EXPECT_EQ(Boxes(), std::vector<std::string>{"Confirm: Are you sure?"});
        // No file name is queued, so an Open that goes on gets its dialog cancelled and changes no
        // state; it is judged by whether the dialog was shown, Exit by exit code 0, and New and
        // Close by a changed state.
        const bool went_on = std::string(c.button) == "open_button" ? !answers.file_dialogs.empty()
                             : std::string(c.button) == "Exit_button" ? code == 0
                                                                      : !(State() == before);
        EXPECT_EQ(went_on, c.goes_on);
        if (!c.goes_on) {
            EXPECT_EQ(State(), before);
            // The refused command left the edit in place: "edit " typed before "doc\r\n".
            EXPECT_EQ(Text(), "edit doc\r\n");
        }
    }
}

TEST_F(Commands, NoQuestionWithoutADocumentAndExitEndsWithZero) {
    Start();
    // With no document open, Exit asks nothing and ends the loop with code 0.
    EXPECT_EQ(ExitCodeOf([&] { Click("Exit_button"); }), 0);
    Click("new_button");
    EXPECT_EQ(State(), NewDocumentState());
    // No answer was queued, and New asked nothing either.
    EXPECT_TRUE(answers.boxes.empty());
}

TEST_F(Commands, ClosingTheWindowAsksWhileADocumentIsOpen) {
    Start();
    Click("new_button");
    Type("unsaved");
    answers.answers = {Answer::No};
    // No keeps the window open and the loop running, which ExitCodeOf reports as -1.
    EXPECT_EQ(ExitCodeOf([&] { window->close(); }), -1);
    EXPECT_TRUE(window->isVisible());
    answers.answers = {Answer::Cancel};
    EXPECT_EQ(ExitCodeOf([&] { window->close(); }), -1);
    EXPECT_TRUE(window->isVisible());
    answers.answers = {Answer::Yes};
    // Only Yes lets the close end the application, with code 0.
    EXPECT_EQ(ExitCodeOf([&] { window->close(); }), 0);
    // Each of the three closes asked once.
    EXPECT_EQ(answers.boxes.size(), 3u);
}

TEST_F(Commands, OpenCloseAndNewKeepTheDocumentFileName) {
    WriteBytes(folder / "first.txt", "first\n");
    WriteBytes(folder / "second.txt", "second\r\n");
    Start({folder / "first.txt"});
    // Yes, then cancel the dialog: nothing changes.
    answers.answers = {Answer::Yes};
    const WindowState before = State();
    // Yes is answered, but no file name is queued, so the file dialog is cancelled.
    Click("open_button");
    EXPECT_EQ(State(), before);
    // The Open dialog proposes the document's own file.
    EXPECT_EQ(answers.file_dialogs.back().initial_name, Name("first.txt"));

    answers.answers = {Answer::Yes};
    answers.file_names = {Name("second.txt")};
    Click("open_button");
    // CRLF bytes load as a PC-format document.
    EXPECT_EQ(State(), LoadedState(FileFormat::PC, folder / "second.txt"));
    EXPECT_EQ(Text(), "second\r\n");

    answers.answers = {Answer::Yes};
    // Close asks because a document is open, and Yes leaves no document.
    Click("close_button");
    EXPECT_EQ(State(), ClosedState());
    EXPECT_EQ(Text(), "");
    Click("open_button");  // nothing open: no question
    // With nothing open, the Open dialog still proposes the last file the document had.
    EXPECT_EQ(answers.file_dialogs.back().initial_name, Name("second.txt"));

    // New asks nothing here because no document is open.
    Click("new_button");
    answers.answers = {Answer::Yes};
    // Open over the new document asks; the dialog, with no name queued, is cancelled, and the new
    // document stays.
    Click("open_button");
    EXPECT_EQ(answers.file_dialogs.back().initial_name, Name("second.txt"));
    EXPECT_EQ(State(), NewDocumentState());
}

TEST_F(Commands, CancelledLoadLeavesNoDocument) {
    WriteBytes(folder / "first.txt", "first\n");
    WriteBytes(folder / "second.txt", "second\n");
    // Cancelled at start-up: nothing of the file is left to save.
    answers.cancel_loads = true;
    // With cancel_loads set, the load of first.txt is cancelled at its progress report.
    Start({folder / "first.txt"});
    EXPECT_EQ(State(), ClosedState());
    EXPECT_EQ(Text(), "");
    // One progress report was made, naming the file.
    EXPECT_EQ(answers.progress, std::vector<QString>{QString::fromStdString(Name("first.txt"))});

    // Cancelled over an edited document: that one is gone as after Close File.
    answers.cancel_loads = false;
    // cancel_loads is off again, so this Open loads first.txt.
    answers.file_names = {Name("first.txt")};
    Click("open_button");
    Type("edited ");
    answers.cancel_loads = true;
    answers.answers = {Answer::Yes};
    answers.file_names = {Name("second.txt")};
    // The question is answered Yes before the load of second.txt is cancelled.
    Click("open_button");
    // The edited document is not brought back: the window ends closed.
    EXPECT_EQ(State(), ClosedState());
    EXPECT_EQ(Text(), "");
    // A cancelled load shows no error box; the confirmation is the only box.
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Confirm: Are you sure?"});
    EXPECT_EQ(ReadBytes(folder / "first.txt"), "first\n");
    EXPECT_EQ(ReadBytes(folder / "second.txt"), "second\n");
    // Neither file is written, and no backup or other file is left in the folder.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"first.txt", "second.txt"}));
}

// While a file loads the window offers nothing and still names what it had; the loaded file's
// state comes in one step with its text, from start-up as from Open.
TEST_F(Commands, ALoadShowsItsStateOnlyWhenItIsDone) {
    WriteBytes(folder / "first.txt", "first\n");
    WriteBytes(folder / "second.txt", "second\r\n");
    // These four buttons are lit in every state the window has without a load running.
    const char* const always[] = {"open_button", "new_button", "about_button", "Exit_button"};
    // The state at each progress report, and whether any of the buttons lit in every state was.
    std::vector<std::pair<WindowState, bool>> seen;
    // At each progress report this records the window state and whether any of the four buttons
    // was lit.
    answers.on_progress = [&] {
        bool lit = false;
        for (const char* button : always) lit = lit || Control(button)->isEnabled();
        seen.emplace_back(State(), lit);
    };
    Start({folder / "first.txt"});
    // The expected state at the report is the one before any file was loaded.
    WindowState loading = StartUpState();
    ASSERT_EQ(seen.size(), 1u);
    // Startup made exactly one report, with all four buttons off.
    EXPECT_EQ(seen[0], std::make_pair(loading, false));
    EXPECT_EQ(State(), LoadedState(FileFormat::Unix, Name("first.txt")));
    for (const char* button : always) EXPECT_TRUE(Control(button)->isEnabled()) << button;

    answers.answers = {Answer::Yes};
    answers.file_names = {Name("second.txt")};
    // Opening second.txt over first.txt answers the confirmation Yes.
    Click("open_button");
    ASSERT_EQ(seen.size(), 2u);
    // During the load the window looks closed but keeps first.txt's caption.
    WindowState still_first = ClosedState();
    still_first.caption = "Tolvane: " + Name("first.txt");
    EXPECT_EQ(seen[1], std::make_pair(still_first, false));
    EXPECT_EQ(State(), LoadedState(FileFormat::PC, Name("second.txt")));
    EXPECT_EQ(Text(), "second\r\n");
}

// The memory of a large file is made ready before any of it is read, which for a sparse file is
// most of the load: its progress shows, and Cancel answers, before and while that is done.
TEST_F(Commands, ALargeFilesProgressComesBeforeItsMemoryIsMade) {
    // VmRSS in /proc/self/status is given in kB; substr(6) skips the "VmRSS:" label and stol reads
    // the number, so "VmRSS:   204800 kB" gives 204800 / 1024 = 200 MB. The function returns 0 if
    // there is no such line.
    const auto resident_mb = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) / 1024;
        }
        return 0L;
    };
    // The file is created empty and extended with truncate to mb << 20 bytes, which leaves a hole
    // with no data blocks: 1024 gives 1073741824 bytes. The full path is returned for the file
    // dialog.
    const auto sparse = [&](const char* name, std::int64_t mb) {
        WriteBytes(folder / name, "");
        EXPECT_EQ(::truncate((folder / name).c_str(), mb << 20), 0);
        return Name(name);
    };
    Start();
    // Cancelled at the first report: the gigabyte was never asked for.
    const long before = resident_mb();
    long at_report = -1;
    // Only the first report's resident size is kept.
    answers.on_progress = [&] {
        if (at_report < 0) at_report = resident_mb();
    };
    answers.cancel_loads = true;
    answers.file_names = {sparse("giga.txt", 1024)};
    Click("open_button");
    EXPECT_EQ(State(), ClosedState());
    // Less than 256 MB was added by the first report, so the gigabyte had not been allocated yet.
    EXPECT_LT(at_report - before, 256) << "MB resident at the first report";

    // Cancelled while the memory is being made: the window is closed at once, and the next load
    // works.
    int reports = 0;
    answers.cancel_loads = false;
    // The first report passes, and from the second on a cancel is asked for.
    answers.on_progress = [&] { answers.cancel_loads = ++reports >= 2; };
    answers.file_names = {sparse("large.txt", 160)};
    Click("open_button");
    EXPECT_EQ(State(), ClosedState());
    EXPECT_EQ(Text(), "");
    // Exactly two reports: the cancel was taken at the second.
    EXPECT_EQ(answers.progress.size(), 2u);

    // Loaded whole into the memory made aside: every byte, and edits that can be undone.
    std::string lines;
    while (lines.size() < (66u << 20)) lines += "a line of a file just large enough\n";
    WriteBytes(folder / "lines.txt", lines);
    // The callback is cleared so that nothing cancels this load.
    answers.on_progress = nullptr;
    answers.cancel_loads = false;
    answers.file_names = {Name("lines.txt")};
    Click("open_button");
    EXPECT_EQ(State(), LoadedState(FileFormat::Unix, Name("lines.txt")));
    const std::string text = FileBytesToEditorText(lines);
    // Comparing with == keeps a failure from printing both 66 MB strings, as EXPECT_EQ would.
    EXPECT_TRUE(Text() == text);
    Type("x");
    // The cursor is at the start of the loaded text, so "x" goes before "a line".
    EXPECT_EQ(Text().substr(0, 3), "xa ");
    // A single undo gives back exactly the loaded text.
    window->editor()->undo();
    EXPECT_TRUE(Text() == text);
}

// A save shows its progress like a load, but cannot be cancelled: a cancel asked for is not
// taken, and the file is saved whole.
TEST_F(Commands, SaveShowsProgressAndCannotBeCancelled) {
    WriteBytes(folder / "doc.txt", "doc\r\n");
    Start({folder / "doc.txt"});
    // The reports made during the load are dropped, so only the save's reports are checked.
    answers.progress.clear();
    answers.cancel_loads = true;
    // The format change gives the save something to write and makes its result visible in the
    // bytes.
    ClickFormat("Unix_format");
    Click("save_button");
    // One report, naming the file being saved.
    EXPECT_EQ(answers.progress, std::vector<QString>{QString::fromStdString(Name("doc.txt"))});
    // The cancel was not taken: the whole text is written in the new format.
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), "doc\n");
    EXPECT_EQ(ReadBytes(folder / "doc.txt.bak"), "doc\r\n");
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

TEST_F(Commands, FailedSaveKeepsFileTextCaptionAndButtons) {
    WriteBytes(folder / "doc.txt", "doc\r\n");
    Start({folder / "doc.txt"});
    ClickFormat("Unix_format");
    Type("edited ");
    const WindowState before = State();
    {
        Fault flush(Call::Fsync, EIO, kTemporaryFile, 1);  // the backup's passes, the text's fails
        Click("save_button");
    }
    // EIO is errno 5; the message names the folder in which the temporary file was written.
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{ErrorCaption() + ": I/O error 5.\nThe temporary file in \"" +
                                       folder.path() + "\" could not be written."});
    // The failed write left doc.txt holding its loaded bytes.
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), "doc\r\n");
    EXPECT_EQ(Text(), "edited doc\r\n");
    EXPECT_EQ(State(), before) << "the disk does not match the editor: Save stays offered";
    // Saving again needs no dummy edit, and asks nothing: the file is still the one loaded.
    Click("save_button");
    // The second save adds no box to the one from the failed save.
    EXPECT_EQ(Boxes().size(), 1u);
    // The text is saved in the Unix format chosen before the failure.
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), "edited doc\n");
    // The backup still holds the bytes first loaded, not anything from the failed attempt.
    EXPECT_EQ(ReadBytes(folder / "doc.txt.bak"), "doc\r\n");
    EXPECT_FALSE(Control("save_button")->isEnabled());
}

// Where the usual backup cannot be kept, Save asks before anything is written; No leaves every
// file as it was, Yes saves without replacing the backup (or without one).
TEST_F(Commands, ABackupThatCannotBeKeptAsUsualIsAskedAboutFirst) {
    // The file's name of 253 bytes fits, but with ".bak" it becomes 257, over the 255-byte name
    // limit of common Linux file systems.
    const std::string long_name(253, 'n');
    struct Case {
        const char* what;
        std::string file;
        std::function<bool()> setup;  // false: this machine cannot make the fixture
        std::string question;
        std::string backup_after_yes;  // "<none>": no ".bak"
    } cases[] = {
        {"name too long", long_name, [] { return true; },
         "The backup file for \"" + folder / long_name +
             "\" cannot be made: its name would be too long. Save without a backup?",
         "<none>"},
        {"folder takes no new file", "doc.txt",
         [&] {
             // Root ignores permission bits; an immutable folder stops even root.
             const int fd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
             int flags = 0;
             // ok is false if the folder cannot be opened, its flags cannot be read, or the
             // immutable flag cannot be set, which needs the right privilege; in each of these
             // cases the case is skipped.
             const bool ok = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                             (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
             // The descriptor is closed whether or not the flag was set.
             if (fd >= 0) ::close(fd);
             return ok;
         },
         "The backup file for \"" + folder / "doc.txt" +
             "\" cannot be made in this folder. Save without a backup?",
         "<none>"},
        {"backup marked as the only good copy", "doc.txt",
         [&] {
             // An empty ".bak.incomplete" beside the backup marks it as the only good copy.
             WriteBytes(folder / "doc.txt.bak", "good\n");
             WriteBytes(folder / "doc.txt.bak.incomplete", "");
             return true;
         },
         "The backup file \"" + folder / "doc.txt.bak" + "\" holds the only good copy of \"" +
             folder / "doc.txt" +
             "\": an earlier save into it did not complete. Save without replacing the backup?",
         "good\n"},
    };
    // Unfreezing clears the immutable flag again so that files in the folder can be deleted and
    // later cases can write; errors are ignored.
    const auto unfreeze = [&] {
        const int fd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0) ::close(fd);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = folder / c.file;
        WriteBytes(file, "mine\n");
        Start({file});
        Type("edited ");
        // A skipped case still unfreezes, since the flag may have been set before the setup
        // failed.
        if (!c.setup()) {
            unfreeze();
            continue;
        }
        // A snapshot of the file names, to show that No creates and removes nothing.
        const std::vector<std::string> names = folder.Names();
        answers.boxes.clear();
        answers.answers = {Answer::No};
        Click("save_button");
        // The question comes before anything is written.
        EXPECT_EQ(Boxes(), std::vector<std::string>{"Confirm: " + c.question});
        EXPECT_EQ(ReadBytes(file), "mine\n");
        EXPECT_EQ(folder.Names(), names);
        // After No, Save stays offered.
        EXPECT_TRUE(Control("save_button")->isEnabled());
        answers.boxes.clear();
        answers.answers = {Answer::Yes};
        Click("save_button");
        EXPECT_EQ(Boxes(), std::vector<std::string>{"Confirm: " + c.question});
        EXPECT_EQ(ReadBytes(file), "edited mine\n");
        EXPECT_EQ(Exists(file + ".bak") ? ReadBytes(file + ".bak") : "<none>", c.backup_after_yes);
        // After Yes no ".bak.incomplete" remains, including the one the third case put there.
        EXPECT_FALSE(Exists(file + ".bak.incomplete"));
        unfreeze();
        // Every file is removed so that the next case starts from an empty folder; this comes
        // after unfreeze, since an immutable folder refuses the deletion.
        for (const auto& name : folder.Names()) ::unlink((folder / name).c_str());
    }
}

TEST_F(Commands, FileChangedByAnotherProgram) {
    // This is the shared start of every question; each case adds its own ending.
    const std::string name = "Confirm: The file \"" + folder / "doc.txt" + "\" has been ";
    const std::string changed = name +
                                "changed by another program since it was opened or saved. "
                                "Replace it with the text in the editor?";
    struct Case {
        const char* what;
        std::function<void(const TempFolder&)> change;
        std::string question;
    } cases[] = {
        {"changed", [](const TempFolder& f) { WriteBytes(f / "doc.txt", "theirs\n"); }, changed},
        {"replaced",
         [](const TempFolder& f) {
             // Renaming over doc.txt puts a different file in its place.
             WriteBytes(f / "other", "theirs\n");
             ::rename((f / "other").c_str(), (f / "doc.txt").c_str());
         },
         changed},
        // Same size, its modification time put back: only the change time tells.
        {"changed, time stamp put back",
         [](const TempFolder& f) {
             // The times are read before the write, so the modification time can be put back
             // afterwards.
             struct stat st {};
             ::stat((f / "doc.txt").c_str(), &st);
             WriteBytes(f / "doc.txt", "their\n");
             // times[0] is the access time and times[1] the modification time; utimensat cannot
             // set the change time, which any change to the file updates.
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, (f / "doc.txt").c_str(), times, 0);
         },
         changed},
        {"deleted", [](const TempFolder& f) { ::unlink((f / "doc.txt").c_str()); },
         name + "deleted by another program since it was opened or saved. Save the text in the "
                "editor as that file again?"},
        {"turned into a link",
         [](const TempFolder& f) {
             // doc.txt is removed and made a symbolic link to "elsewhere", which holds the other
             // program's text.
             WriteBytes(f / "elsewhere", "theirs\n");
             ::unlink((f / "doc.txt").c_str());
             ::symlink("elsewhere", (f / "doc.txt").c_str());
         },
         name + "replaced by a link to \"elsewhere\" since it was opened or saved. Replace the "
                "file the link points to with the text in the editor?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink((folder / "doc.txt").c_str());
        ::unlink((folder / "doc.txt.bak").c_str());
        ::unlink((folder / "elsewhere").c_str());
        // Each case starts from a fresh doc.txt with no backup and no "elsewhere".
        WriteBytes(folder / "doc.txt", "mine\n");
        Start({folder / "doc.txt"});
        Type("edited ");
        c.change(folder);
        // Names, bytes and state are recorded after the change, so that refused saves can be
        // checked against them.
        const std::vector<std::string> names = folder.Names();
        const std::string on_disk = ReadBytes(folder / "doc.txt");
        const WindowState before = State();
        answers.boxes.clear();
        // No and Cancel are both refusals and must leave the same result.
        for (Answer no : {Answer::No, Answer::Cancel}) {
            answers.answers = {no};
            Click("save_button");
            EXPECT_EQ(Boxes(), std::vector<std::string>{c.question});
            answers.boxes.clear();
            EXPECT_EQ(ReadBytes(folder / "doc.txt"), on_disk) << "written after No";
            EXPECT_EQ(folder.Names(), names);
            EXPECT_EQ(State(), before) << "Save must stay offered";
        }
        // Yes writes the editor text over whatever the other program left.
        answers.answers = {Answer::Yes};
        Click("save_button");
        EXPECT_EQ(Boxes(), std::vector<std::string>{c.question});
        EXPECT_EQ(ReadBytes(folder / "doc.txt"), "edited mine\n");
        // The other program's version is what the ".bak" keeps.
        if (on_disk != "<missing>") {
            // The backup holds the other program's version, not the text first loaded.
            EXPECT_EQ(ReadBytes(folder / "doc.txt.bak"), on_disk);
        }
        // Now the file is ours again: the next save asks nothing.
        answers.boxes.clear();
        Type("x");
        Click("save_button");
        EXPECT_TRUE(answers.boxes.empty());
        // Typing continues at the cursor after "edited ", so the text becomes "edited xmine".
        EXPECT_EQ(ReadBytes(folder / "doc.txt"), "edited xmine\n");
    }
}

TEST_F(Commands, SaveAsAsksAboutChangesOnlyForTheDocumentsOwnFile) {
    WriteBytes(folder / "doc.txt", "mine\n");
    WriteBytes(folder / "other.txt", "other\n");
    Start({folder / "doc.txt"});
    // doc.txt is changed behind the window, but this Save as goes to another file.
    WriteBytes(folder / "doc.txt", "theirs\n");
    // Over another file the Save dialog's own question is all.
    answers.file_names = {Name("other.txt")};
    Click("saveas_button");
    // The overwrite question belongs to the file dialog and is not recorded as a box.
    EXPECT_TRUE(answers.boxes.empty());
    EXPECT_EQ(ReadBytes(folder / "other.txt"), "mine\n");
    // other.txt's backup holds doc.txt's bytes as they are on disk now, the other program's
    // "theirs\n".
    EXPECT_EQ(ReadBytes(folder / "other.txt.bak"), "theirs\n");
    // Over its own file that another program changed, it is a Save: it asks.
    WriteBytes(folder / "other.txt", "changed again\n");
    Type("x");
    answers.file_names = {Name("other.txt")};
    answers.answers = {Answer::No};
    // other.txt is now the document's own file, and another program changed it, so this Save as
    // asks like a Save.
    Click("saveas_button");
    EXPECT_EQ(answers.boxes.size(), 1u);
    // After No the file keeps the other program's bytes.
    EXPECT_EQ(ReadBytes(folder / "other.txt"), "changed again\n");
    EXPECT_TRUE(Control("saveas_button")->isEnabled());
}

// An in-place save that cannot be undone names the ".bak" with the old text, and no later save
// puts the damaged file into it.
TEST_F(Commands, UnrestorableInPlaceSaveKeepsItsBackup) {
    WriteBytes(folder / "doc.txt", "good\n");
    // link.txt is a hard link to the same file, so it sees what a save writes in place.
    ASSERT_EQ(::link((folder / "doc.txt").c_str(), (folder / "link.txt").c_str()), 0);
    Start({folder / "doc.txt"});
    Type("edited ");
    {
        Fault full(Call::Write, ENOSPC, folder / "doc.txt", 3);
        Click("save_button");
    }
    EXPECT_EQ(Boxes(),
              std::vector<std::string>{ErrorCaption() + ": Disk full.\n\"" + folder / "doc.txt" +
                                       "\" is incomplete; its previous contents are in \"" +
                                       folder / "doc.txt.bak" + "\"."});
    // The backup still holds the good text after the failed in-place save.
    EXPECT_EQ(ReadBytes(folder / "doc.txt.bak"), "good\n");
    // Save stays offered after the failed save.
    EXPECT_TRUE(Control("save_button")->isEnabled());
    answers.boxes.clear();
    Click("save_button");
    // The second save asks nothing, since the change on disk came from the window's own save.
    EXPECT_TRUE(answers.boxes.empty()) << "the damage was our own, not another program's";
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), "edited good\n");
    // The hard link sees the edit, so the retry also wrote in place.
    EXPECT_EQ(ReadBytes(folder / "link.txt"), "edited good\n");
    // The damaged bytes never went into the backup.
    EXPECT_EQ(ReadBytes(folder / "doc.txt.bak"), "good\n");
    // With the file whole again, backups go on as usual.
    Type("x");
    Click("save_button");
    // The next save backs up the now complete file as usual.
    EXPECT_EQ(ReadBytes(folder / "doc.txt.bak"), "edited good\n");
}

TEST_F(Commands, FolderFlushFailingAfterTheSaveIsAWarning) {
    WriteBytes(folder / "doc.txt", "doc\n");
    Start({folder / "doc.txt"});
    Type("new ");
    {
        // The backup's file and folder flushes and the text's own pass; the last folder flush
        // fails.
        Fault flush(Call::Fsync, EIO, folder.path(), 1);
        Click("save_button");
    }
    ASSERT_EQ(answers.boxes.size(), 1u);
    // The failed flush gives a warning box rather than an error box.
    EXPECT_EQ(answers.boxes[0].icon, QMessageBox::Warning);
    EXPECT_EQ(Boxes()[0],
              ErrorCaption() + ": \"" + folder / "doc.txt" +
                  "\" is saved, but the change may not survive a power cut: its folder could not "
                  "be flushed (I/O error 5).");
    // The text did reach the file.
    EXPECT_EQ(ReadBytes(folder / "doc.txt"), "new doc\n");
    EXPECT_FALSE(Control("save_button")->isEnabled()) << "the text is saved";
}

TEST_F(Commands, FailedSaveAsKeepsNameCaptionAndNewDocument) {
    Start();
    Click("new_button");
    Type("text");
    // The chosen name lies under folders that do not exist.
    answers.file_names = {Name("no/such/folder.txt")};
    Click("saveas_button");
    EXPECT_EQ(Boxes(), std::vector<std::string>{ErrorCaption() + ": Cannot create file \"" +
                                                folder / "no/such/folder.txt" +
                                                "\". No such file or directory."});
    // The failed Save as keeps the new document's caption.
    EXPECT_EQ(window->windowTitle().toStdString(), "Tolvane: New File");
    EXPECT_TRUE(window->newDocument());
    // A new document still has "*.*" as its file name.
    EXPECT_EQ(window->documentFileName(), "*.*");
    EXPECT_EQ(Text(), "text");
    EXPECT_TRUE(Control("saveas_button")->isEnabled()) << "as before the click";
    // The failure left no file behind.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{});

    // Cancelling the Save dialog changes nothing either.
    Type("!");
    const WindowState before = State();
    // No name is queued, so the Save dialog is cancelled.
    Click("saveas_button");
    EXPECT_EQ(State(), before);
}

}  // namespace
}  // namespace tolvane::testing
