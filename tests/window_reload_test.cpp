// Another program changes the document's file while the window shows it: the window asks once
// per version whether to load it again, and loses no byte of the file or of its own text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cstdio>

#include "document/editor_text.h"
#include "tests/window_fixture.h"

namespace tolvane::testing {
namespace {

class Reload : public WindowTest {
protected:
    void SetUp() override {
        name = folder / "f.txt";
        WriteBytes(name, "first\nversion\n");
        Start({name});
        ASSERT_EQ(State(), LoadedState(FileFormat::Unix, name));
    }
    // The window comes to the front again, and any question it asks is answered.
    void Activate() {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(window.get(), &activate);
        Settle();
    }
    // Events for longer than a change takes to be taken as finished.
    void Settle(int ms = 700) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
    }
    std::string ChangedQuestion(bool edits) const {
        return "Confirm: The file \"" + name +
               "\" has been changed by another program. Reload it?" +
               (edits ? " The changes in the editor will be lost." : "");
    }
    std::string DeletedNotice() const {
        return "Information: The file \"" + name + "\" has been deleted by another program.";
    }
    // Moves the file's times, and only them.
    void Touch() {
        struct timespec later[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        ::usleep(20'000);
        ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), later, 0), 0);
    }
    std::string name;
};

// Each kind of outside change, with the editor's text untouched and with an edit, and each answer.
TEST_F(Reload, EachKindOfChangeIsAskedAboutOnce) {
    const std::string other = folder / "other.txt";
    enum class Change { Written, RenamedOver, Touched };
    struct Case {
        const char* what;
        Change change;
        bool edit;
        dialogs::Answer answer;
        bool asked;
        std::string disk, text;  // after it; the text as the editor holds it
        FileFormat format;
    } cases[] = {
        {"written, Yes", Change::Written, false, dialogs::Answer::Yes, true, "new\r\ntext\r\n",
         "new\r\ntext\r\n", FileFormat::PC},
        {"written, edited, No", Change::Written, true, dialogs::Answer::No, true, "new\r\ntext\r\n",
         "xfirst\r\nversion\r\n", FileFormat::Unix},
        {"written, edited, Yes", Change::Written, true, dialogs::Answer::Yes, true,
         "new\r\ntext\r\n", "new\r\ntext\r\n", FileFormat::PC},
        {"written, closed box", Change::Written, false, dialogs::Answer::Cancel, true,
         "new\r\ntext\r\n", "first\r\nversion\r\n", FileFormat::Unix},
        {"renamed over, Yes", Change::RenamedOver, false, dialogs::Answer::Yes, true,
         "renamed\nin\n", "renamed\r\nin\r\n", FileFormat::Unix},
        {"renamed over, edited, No", Change::RenamedOver, true, dialogs::Answer::No, true,
         "renamed\nin\n", "xfirst\r\nversion\r\n", FileFormat::Unix},
        // Same bytes, same size, only the time moved: nothing to reload, nothing to ask.
        {"touched", Change::Touched, false, dialogs::Answer::Yes, false, "first\nversion\n",
         "first\r\nversion\r\n", FileFormat::Unix},
        // With edits the window cannot tell the file from the one it loaded: it asks.
        {"touched, edited, No", Change::Touched, true, dialogs::Answer::No, true,
         "first\nversion\n", "xfirst\r\nversion\r\n", FileFormat::Unix},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(name, "first\nversion\n");
        answers.boxes.clear();
        Start({name});
        if (c.edit) Type("x");
        switch (c.change) {
            case Change::Written:
                WriteBytes(name, c.disk);
                break;
            case Change::RenamedOver:
                WriteBytes(other, c.disk);
                ASSERT_EQ(std::rename(other.c_str(), name.c_str()), 0);
                break;
            case Change::Touched:
                Touch();
                break;
        }
        answers.answers = {c.answer};
        Activate();
        EXPECT_EQ(Boxes(), c.asked ? std::vector<std::string>{ChangedQuestion(c.edit)}
                                   : std::vector<std::string>{});
        EXPECT_EQ(ReadBytes(name), c.disk);
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(window->fileFormat(), c.format);
        EXPECT_EQ(window->windowTitle().toStdString(), "Tolvane: " + name);

        // The same version is not asked about again, at the next activation or later.
        Activate();
        EXPECT_EQ(Boxes().size(), c.asked ? 1u : 0u);

        // Kept, the other program's version still stops a Save; reloaded or the same, it does not.
        const bool kept = c.asked && c.answer != dialogs::Answer::Yes;
        answers.answers = {dialogs::Answer::No};
        Click("save_button");
        if (kept) {
            EXPECT_NE(Boxes().back().find("has been changed by another program since it was "
                                          "opened or saved"),
                      std::string::npos);
            EXPECT_EQ(ReadBytes(name), c.disk);
        } else {
            EXPECT_EQ(Boxes().size(), c.asked ? 1u : 0u) << Boxes().back();
        }
    }
}

TEST_F(Reload, ADeletedFileIsToldOfAndTheTextKeptForSaveAs) {
    for (const bool edit : {false, true}) {
        SCOPED_TRACE(edit ? "edited" : "as loaded");
        WriteBytes(name, "first\nversion\n");
        answers.boxes.clear();
        Start({name});
        if (edit) Type("x");
        ASSERT_EQ(::unlink(name.c_str()), 0);
        Activate();
        Activate();
        EXPECT_EQ(Boxes(), std::vector<std::string>{DeletedNotice()});
        EXPECT_EQ(Text(), edit ? "xfirst\r\nversion\r\n" : "first\r\nversion\r\n");
        EXPECT_TRUE(Control("saveas_button")->isEnabled());
        EXPECT_FALSE(Exists(name));

        answers.file_names = {std::string(folder / "kept.txt")};
        Click("saveas_button");
        EXPECT_EQ(ReadBytes(folder / "kept.txt"), edit ? "xfirst\nversion\n" : "first\nversion\n");
    }
}

// Renamed away is deleted as far as the name goes; a new file at the name is a new version.
TEST_F(Reload, AFileRenamedAwayAndOneBackAreEachAskedAbout) {
    ASSERT_EQ(std::rename(name.c_str(), (folder / "away.txt").c_str()), 0);
    Activate();
    EXPECT_EQ(Boxes(), std::vector<std::string>{DeletedNotice()});
    WriteBytes(name, "back\n");
    answers.answers = {dialogs::Answer::Yes};
    Activate();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{DeletedNotice(), ChangedQuestion(false)}));
    EXPECT_EQ(Text(), "back\r\n");
    EXPECT_EQ(ReadBytes(folder / "away.txt"), "first\nversion\n");
}

// While the window is in front, the file's own change brings the question, without an activation.
TEST_F(Reload, AChangeWhileInFrontIsAskedAbout) {
    answers.answers = {dialogs::Answer::Yes};
    WriteBytes(name, "changed\n");
    Settle(2000);
    EXPECT_EQ(Boxes(), std::vector<std::string>{ChangedQuestion(false)});
    EXPECT_EQ(Text(), "changed\r\n");
}

// A file that keeps changing is asked about once it stops, and a change made while the question
// is up brings one more question, about the version it left.
TEST_F(Reload, AFileStillChangingIsAskedAboutOnceItStops) {
    answers.answers = {dialogs::Answer::No, dialogs::Answer::No};
    for (int i = 0; i < 12; ++i) {
        WriteBytes(name, "being written " + std::to_string(i) + "\n");
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(window.get(), &activate);
        Settle(100);
    }
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    bool written = false;
    answers.while_asking = [&] {
        if (!written) WriteBytes(name, "written during the question\n");
        written = true;
    };
    Settle();
    answers.while_asking = nullptr;
    EXPECT_EQ(Boxes().size(), 2u);
    Activate();
    EXPECT_EQ(Boxes(), std::vector<std::string>(2, ChangedQuestion(false)));
    EXPECT_EQ(Text(), "first\r\nversion\r\n");
    EXPECT_EQ(ReadBytes(name), "written during the question\n");
}

// A version first met by Save's question was asked about: coming to the front after the answer
// does not ask again whether to reload it.
TEST_F(Reload, AVersionSaveAskedAboutIsNotAskedAboutAgain) {
    for (const dialogs::Answer answer : {dialogs::Answer::No, dialogs::Answer::Yes}) {
        SCOPED_TRACE(answer == dialogs::Answer::Yes ? "Yes" : "No");
        WriteBytes(name, "first\nversion\n");
        answers.boxes.clear();
        Start({name});
        Type("x");
        WriteBytes(name, "other program\n");
        answers.answers = {answer};
        Click("save_button");
        ASSERT_EQ(Boxes().size(), 1u);
        EXPECT_NE(Boxes()[0].find("has been changed by another program since it was opened or "
                                  "saved"),
                  std::string::npos)
            << Boxes()[0];
        Activate();
        EXPECT_EQ(Boxes().size(), 1u) << Boxes().back();
        EXPECT_EQ(ReadBytes(name),
                  answer == dialogs::Answer::Yes ? "xfirst\nversion\n" : "other program\n");
        EXPECT_EQ(Text(), "xfirst\r\nversion\r\n");
    }
}

// No question comes from the window's own save, or while nothing from a file is shown.
TEST_F(Reload, OwnSavesAndOtherDocumentsAskNothing) {
    Type("x");
    Click("save_button");
    Activate();
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(name), "xfirst\nversion\n");
    answers.answers = {dialogs::Answer::Yes};
    Click("new_button");
    WriteBytes(name, "changed\n");
    Activate();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"Confirm: Are you sure?"});
}

}  // namespace
}  // namespace tolvane::testing
