// What the file's project asks for, told in the format buttons' tooltip and nowhere else.
#include <sys/stat.h>

#include "tests/window_fixture.h"

namespace tolvane::testing {
namespace {

using Project = WindowTest;

TEST_F(Project, TooltipTellsTheEditorConfigsWishAndTheButtonsStillShowTheFile) {
    WriteBytes(folder / ".editorconfig",
               "root = true\n[*]\nend_of_line = crlf\n[*.sh]\nend_of_line = lf\n");
    WriteBytes(folder / "doc.txt", "a\nb\n");
    Start({folder / "doc.txt"});
    EXPECT_EQ(State(), LoadedState(FileFormat::Unix, folder / "doc.txt"));
    EXPECT_EQ(
        FormatToolTip(),
        "2 LF line breaks\nEncoding: UTF-8\nThe project asks for CR LF (.editorconfig) (differs)");
    // Choosing the format changes nothing on disk, so the tooltip stays until the save.
    ClickFormat("PC_format");
    EXPECT_EQ(
        FormatToolTip(),
        "2 LF line breaks\nEncoding: UTF-8\nThe project asks for CR LF (.editorconfig) (differs)");
    Click("save_button");
    ASSERT_EQ(ReadBytes(folder / "doc.txt"), "a\r\nb\r\n");
    EXPECT_EQ(FormatToolTip(),
              "2 CR LF line breaks\nEncoding: UTF-8\nThe project asks for CR LF (.editorconfig)");
    // Save as to a name the project treats otherwise asks again.
    Type("x");
    answers.file_names.push_back(folder / "run.sh");
    Click("saveas_button");
    EXPECT_EQ(
        FormatToolTip(),
        "2 CR LF line breaks\nEncoding: UTF-8\nThe project asks for LF (.editorconfig) (differs)");
    answers.answers = {dialogs::Answer::Yes};
    Click("new_button");
    EXPECT_EQ(FormatToolTip(), "Encoding: UTF-8");
}

TEST_F(Project, TooltipTellsTheGitEolAttribute) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    MakeGitWorkTree(folder.path(), "*.sh eol=lf\n*.ps1 eol=crlf\n*.dat -text eol=crlf\n");
    // Mixed: its first kind is the asked one, but not every break is.
    WriteBytes(folder / "run.sh", "a\nb\nc\r\n");
    Start({folder / "run.sh"});
    EXPECT_EQ(State(), LoadedState(FileFormat::PC, folder / "run.sh"));
    EXPECT_EQ(FormatToolTip(),
              "2 LF line breaks, 1 CR LF (mixed)\nEncoding: UTF-8\n"
              "The project asks for LF (git eol attribute) (differs)");
    answers.file_names.push_back(folder / "run.ps1");
    Click("saveas_button");
    EXPECT_EQ(
        FormatToolTip(),
        "3 CR LF line breaks\nEncoding: UTF-8\nThe project asks for CR LF (git eol attribute)");
    ClickFormat("Unix_format");
    Click("save_button");
    EXPECT_EQ(FormatToolTip(),
              "3 LF line breaks\nEncoding: UTF-8\nThe project asks for CR LF (git eol attribute) "
              "(differs)");
    // Git leaves a -text file alone, whatever its eol says: the project asks nothing.
    Type("x");
    answers.file_names.push_back(folder / "data.dat");
    Click("saveas_button");
    EXPECT_EQ(FormatToolTip(), "3 LF line breaks\nEncoding: UTF-8");
    // A file with no line breaks is in every format.
    WriteBytes(folder / "none.ps1", "abc");
    answers.answers = {dialogs::Answer::Yes};
    answers.file_names.push_back(folder / "none.ps1");
    Click("open_button");
    EXPECT_EQ(FormatToolTip(),
              "No line breaks\nEncoding: UTF-8\nThe project asks for CR LF (git eol attribute)");
}

// An .editorconfig that would keep its reader waiting for ever is not read: the file opens, and
// the tooltip tells no wish.
TEST_F(Project, AnEditorConfigThatIsAFifoDoesNotHoldUpTheLoad) {
    ASSERT_EQ(::mkfifo((folder / ".editorconfig").c_str(), 0600), 0);
    WriteBytes(folder / "doc.txt", "a\r\n");
    Start({folder / "doc.txt"});
    EXPECT_EQ(State(), LoadedState(FileFormat::PC, folder / "doc.txt"));
    EXPECT_EQ(FormatToolTip(), "1 CR LF line break\nEncoding: UTF-8");
}

}  // namespace
}  // namespace tolvane::testing
