// A file that another program changes while the window loads it: one read gives the text and
// the format together, and a read that saw the file change leaves no document.
#include <unistd.h>

#include <cstdio>

#include "document/byte_file.h"
#include "document/editor_text.h"
#include "tests/read_fault_shim.h"
#include "tests/window_fixture.h"

namespace tolvane::testing {
namespace {

class ChangedWhileLoading : public WindowTest {};

TEST_F(ChangedWhileLoading, ACutFileLeavesNoDocument) {
    const std::string name = folder / "cut.txt";
    WriteBytes(folder / "before.txt", "before\n");
    Start({folder / "before.txt"});
    WriteBytes(name, Lines(3 * kBlockSize, "a line of the file\n"));
    ReadHook hook(name, kBlockSize, [&] { ASSERT_EQ(::truncate(name.c_str(), 1'500'001), 0); });
    answers.answers.push_back(dialogs::Answer::Yes);
    answers.file_names.push_back(name);
    Click("open_button");
    EXPECT_TRUE(hook.ran());
    EXPECT_EQ(Boxes().back(),
              ErrorCaption() + ": The file \"" + name + "\" changed while it was read.");
    EXPECT_EQ(State(), ClosedState());
    EXPECT_EQ(Text(), "");
    EXPECT_FALSE(Exists(name + ".bak"));
}

// Renamed over mid-read: the window shows the version it opened, in that version's format.
TEST_F(ChangedWhileLoading, AReplacedFileShowsTheVersionReadInItsOwnFormat) {
    const std::string name = folder / "f.txt", other = folder / "other.txt";
    for (const auto& c : ReplacedCases(3 * kBlockSize)) {
        SCOPED_TRACE(c.what);
        WriteBytes(name, c.first);
        WriteBytes(other, c.replacement);
        ReadHook hook(name, kBlockSize,
                      [&] { ASSERT_EQ(std::rename(other.c_str(), name.c_str()), 0); });
        Start({name});
        EXPECT_TRUE(hook.ran());
        EXPECT_EQ(State(), LoadedState(c.format, name));
        EXPECT_TRUE(Text() == FileBytesToEditorText(c.first));
    }
}

}  // namespace
}  // namespace tolvane::testing
