// Hostile and unlucky inputs to loading, each checked for what the user sees and for the one thing
// that must never follow: a document that Save could write over a file it did not read whole.
#include <sys/stat.h>
#include <unistd.h>

#include <QGuiApplication>
#include <cerrno>
#include <functional>

#include "app/command_line.h"
#include "document/paths.h"
#include "tests/read_fault_shim.h"
#include "tests/window_fixture.h"
#include "text_rules/display_text.h"

namespace tolvane::testing {
namespace {

std::string PcLines(std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += "a line of a large PC file\r\n";
    return text;
}

class Hostile : public WindowTest {
protected:
    // Opens `name` through the Open dialog, over a document that was loaded whole.
    void OpenOverADocument(const std::string& name) {
        WriteBytes(folder / "before.txt", "before\n");
        Start({folder / "before.txt"});
        answers.answers.push_back(dialogs::Answer::Yes);
        answers.file_names.push_back(name);
        Click("open_button");
    }
    // Whatever the window shows, Save and Save as cannot write anything now.
    void ExpectNothingSaveable() {
        EXPECT_FALSE(Control("save_button")->isEnabled());
        EXPECT_FALSE(Control("saveas_button")->isEnabled());
        Click("save_button");
        Click("saveas_button");
        EXPECT_TRUE(answers.file_dialogs.size() <= 1u) << "Save as asked for a name";
    }
    std::string Error(const std::string& message) const { return ErrorCaption() + ": " + message; }
    std::string NotRegular(const std::string& name) const {
        return Error("Cannot open file \"" + name + "\". Not a regular file.");
    }
};

// Special files: refused at once, without a word at start-up and with one through Open. A
// blocking open or an endless read hangs the test here, which ctest's timeout reports.
TEST_F(Hostile, SpecialFilesAreRefusedAtOnce) {
    const SpecialFiles special(folder);

    for (const std::string& name :
         {special.fifo, special.socket, special.link_to_fifo, special.dir, std::string("/dev/zero"),
          std::string("/dev/urandom"), std::string("/dev/null")}) {
        SCOPED_TRACE(name);
        answers.boxes.clear();
        answers.file_dialogs.clear();
        Start({name});
        EXPECT_EQ(State(), StartUpState());
        EXPECT_EQ(Boxes(), std::vector<std::string>{});

        answers.file_dialogs.clear();
        OpenOverADocument(name);
        EXPECT_EQ(Boxes().back(), NotRegular(name));
        EXPECT_EQ(State(), ClosedState());
        EXPECT_EQ(Text(), "");
        EXPECT_EQ(window->documentFileName(), name) << "the Open dialog proposes it again";
        ExpectNothingSaveable();
    }
}

// A read that fails part of the way: what was read is never shown as if it were the file.
TEST_F(Hostile, ReadFailingHalfWayLeavesNoDocument) {
    const std::string big = folder / "big.txt";
    const std::string bytes = PcLines(4'700'000);
    WriteBytes(big, bytes);
    struct Case {
        const char* what;
        bool at_start_up;
    } cases[] = {{"at start-up", true}, {"through Open", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answers.boxes.clear();
        answers.file_dialogs.clear();
        {
            // The open and the first block pass; the read fails later.
            ReadFault fault(big, 1'500'000, EIO);
            if (c.at_start_up) {
                Start({big});
            } else {
                OpenOverADocument(big);
            }
            EXPECT_EQ(fault.failures(), 1);
        }
        EXPECT_EQ(Boxes().back(), Error("Cannot open file \"" + big + "\". Input/output error."));
        EXPECT_EQ(State(), ClosedState());
        EXPECT_EQ(Text(), "");
        ExpectNothingSaveable();
        EXPECT_EQ(ReadBytes(big), bytes);
        EXPECT_FALSE(Exists(big + ".bak"));
    }
}

// Names that are bytes, not text: the file named is the file read and written.
TEST_F(Hostile, NamesAreUsedExactlyAsGiven) {
    ASSERT_EQ(::mkdir((folder / "real").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((folder / "real/sub").c_str(), 0777), 0);
    ASSERT_EQ(::symlink("real/sub", (folder / "link").c_str()), 0);
    WriteBytes(folder / "real/f.txt", "behind the link\n");
    WriteBytes(folder / "f.txt", "folded decoy\n");
    // Decoding an invalid byte gives U+FFFD; a file by that name must not be taken instead.
    const std::string latin1 = folder / "caf\xe9.txt";
    WriteBytes(latin1, "latin-1 name\n");
    WriteBytes(folder / "caf\xef\xbf\xbd.txt", "replacement decoy\n");
    const std::string markup = folder / "<h1>All saved<br><font color=green>OK<br><!--.txt";
    WriteBytes(markup, "markup\n");
    const std::string long_name = folder / (std::string(246, 'n') + ".txt");
    ASSERT_EQ(BaseName(long_name).size(), 250u);
    WriteBytes(long_name, "long\n");

    struct Case {
        const char* what;
        std::string name;
        std::string written;  // the file a save must write
        std::string text;
        std::string caption;
    } cases[] = {
        {"dot-dot through a link", folder / "link/../f.txt", folder / "real/f.txt",
         "behind the link\r\n", "Tolvane: " + folder / "link/../f.txt"},
        {"invalid UTF-8", latin1, latin1, "latin-1 name\r\n",
         "Tolvane: " + folder / "caf\\xE9.txt"},
        {"markup", markup, markup, "markup\r\n", "Tolvane: " + markup},
        {"250 bytes", long_name, long_name, "long\r\n", "Tolvane: " + long_name},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Start({c.name});
        EXPECT_EQ(Text(), c.text);
        EXPECT_EQ(window->windowTitle().toStdString(), c.caption);
        EXPECT_TRUE(Control("save_button")->isEnabled());
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
    }
    // Saving goes to the same files; the decoys stay as they were.
    for (const auto& c : {cases[0], cases[1]}) {
        SCOPED_TRACE(c.what);
        Start({c.name});
        Type("saved ");
        Click("save_button");
        EXPECT_EQ(Boxes(), std::vector<std::string>{});
        EXPECT_EQ(ReadBytes(c.written), "saved " + c.text.substr(0, c.text.size() - 2) + "\n");
        EXPECT_EQ(ReadBytes(c.written + ".bak"), c.text.substr(0, c.text.size() - 2) + "\n");
    }
    EXPECT_EQ(ReadBytes(folder / "f.txt"), "folded decoy\n");
    EXPECT_EQ(ReadBytes(folder / "caf\xef\xbf\xbd.txt"), "replacement decoy\n");
    EXPECT_FALSE(Exists(folder / "f.txt.bak"));

    // A name that is markup is shown as its characters in the error box, too.
    ::unlink(markup.c_str());
    ASSERT_EQ(::mkfifo(markup.c_str(), 0666), 0);
    answers.boxes.clear();
    OpenOverADocument(markup);
    EXPECT_EQ(Boxes().back(), NotRegular(markup));
    EXPECT_EQ(State(), ClosedState());
}

TEST_F(Hostile, AnInvalidNameInAnErrorIsShownEscaped) {
    const std::string fifo = folder / "caf\xe9\n.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    OpenOverADocument(fifo);
    EXPECT_EQ(Boxes().back(), NotRegular(folder / "caf\\xE9\\x0A.fifo"));
    EXPECT_EQ(DisplayText(fifo).toStdString(), folder / "caf\\xE9\\x0A.fifo");
}

// An argument that looks like one of Qt's options is the user's file name.
TEST_F(Hostile, ToolkitOptionIsAFileName) {
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    WriteBytes("-reverse", "not mirrored\n");
    char program[] = "tolvane", option[] = "-reverse";
    char* argv[] = {program, option, nullptr};
    const std::vector<std::string> arguments = ProgramArguments(2, argv);
    ToolkitCommandLine toolkit(2, argv);
    EXPECT_EQ(toolkit.argc(), 1);
    EXPECT_STREQ(toolkit.argv()[0], "tolvane");
    EXPECT_EQ(toolkit.argv()[1], nullptr);
    Start(arguments);
    ASSERT_EQ(::chdir("/"), 0);
    EXPECT_EQ(State(), LoadedState(FileFormat::Unix, "-reverse"));
    EXPECT_EQ(Text(), "not mirrored\r\n");
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);

    char* no_arguments[] = {nullptr};
    ToolkitCommandLine nameless(0, no_arguments);
    EXPECT_STREQ(nameless.argv()[0], "tolvane");
}

}  // namespace
}  // namespace tolvane::testing
