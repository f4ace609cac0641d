// A file that another program changes while it is being loaded: the load either gives one whole
// version of it, with that version's own line breaks, or refuses it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "document/byte_file.h"
#include "document/editor_text.h"
#include "document/file_text.h"
#include "document/text_loader.h"
#include "tests/read_fault_shim.h"
#include "tests/test_files.h"

namespace tolvane {
namespace {

using testing::Lines;
using testing::ReadHook;
using testing::ReplacedCases;
using testing::TempFolder;
using testing::WriteBytes;

class Collected : public TextSink {
public:
    void Append(std::string_view piece, std::uint64_t) override { text.append(piece); }
    std::string text;
};

// An hour back, so that a change made now cannot share the file's time stamp.
void MakeOld(const std::string& name) {
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    const timespec times[2] = {{st.st_atime - 3600, 0}, {st.st_mtime - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
}

TEST(ChangedWhileRead, ACutOrRewrittenFileIsRefused) {
    TempFolder folder;
    const std::string name = folder / "f.txt";
    const std::string unix_text = Lines(3 * kBlockSize, "a line of a Unix file\n");
    std::string utf16 = "\xFF\xFE";
    for (const char c : Lines(3 * kBlockSize / 2, "wide line\r\n")) utf16 += std::string{c, '\0'};
    struct Case {
        const char* what;
        std::string bytes;
        std::function<void()> change;
    } cases[] = {
        {"cut mid-line", unix_text, [&] { ASSERT_EQ(::truncate(name.c_str(), 1'500'001), 0); }},
        {"cut to nothing", unix_text, [&] { ASSERT_EQ(::truncate(name.c_str(), 0), 0); }},
        {"grown", unix_text,
         [&] {
             std::FILE* f = std::fopen(name.c_str(), "ab");
             std::fputs("appended\n", f);
             std::fclose(f);
         }},
        {"rewritten in place, same size", unix_text,
         [&] {
             std::FILE* f = std::fopen(name.c_str(), "r+b");
             std::fputs("REWRITTEN", f);
             std::fclose(f);
         }},
        {"UTF-16, cut at an odd byte", utf16,
         [&] { ASSERT_EQ(::truncate(name.c_str(), 1'500'001), 0); }},
        {"UTF-16, cut at a unit", utf16,
         [&] { ASSERT_EQ(::truncate(name.c_str(), 1'500'000), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(name, c.bytes);
        MakeOld(name);
        Collected sink;
        ReadHook hook(name, kBlockSize, c.change);
        try {
            ReadEditorText(name, sink);
            ADD_FAILURE() << "loaded " << sink.text.size() << " bytes of text";
        } catch (const EditorFileFailure& failure) {
            EXPECT_EQ(failure.what(), "The file \"" + name + "\" changed while it was read.");
        }
        EXPECT_TRUE(hook.ran());
    }
}

// Renamed over, the name stands for another file; the one open is read whole, and its breaks
// are its own. The identity is the version read, so a later save knows the name moved on.
TEST(ChangedWhileRead, AVersionRenamedOverTheNameLeavesTheOneReadWhole) {
    TempFolder folder;
    const std::string name = folder / "f.txt", other = folder / "other.txt";
    for (const auto& c : ReplacedCases(3 * kBlockSize)) {
        SCOPED_TRACE(c.what);
        WriteBytes(name, c.first);
        WriteBytes(other, c.replacement);
        Collected sink;
        ReadHook hook(name, kBlockSize,
                      [&] { ASSERT_EQ(std::rename(other.c_str(), name.c_str()), 0); });
        const LoadedText loaded = ReadEditorText(name, sink);
        EXPECT_TRUE(hook.ran());
        EXPECT_TRUE(sink.text == FileBytesToEditorText(c.first));
        EXPECT_EQ(FormatOfBreaks(loaded.breaks), c.format);
        EXPECT_NE(IdentityOfFile(name), loaded.identity);
    }
}

}  // namespace
}  // namespace tolvane
