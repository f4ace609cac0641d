// Reading what a name stands for when it is no regular file: refused before any byte is read, and
// before anything could block.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "document/byte_file.h"
#include "document/detect.h"
#include "document/text_loader.h"
#include "tests/test_files.h"

namespace tolvane {
namespace {

using testing::SpecialFiles;
using testing::TempFolder;

class CountingSink : public TextSink {
public:
    void Begin(std::uint64_t) override { ++calls; }
    void Append(std::string_view, std::uint64_t) override { ++calls; }
    int calls = 0;
};

std::string Refusal(const std::function<void()>& read) {
    try {
        read();
        return "read";
    } catch (const NotRegularFile& failure) {
        return failure.what();
    }
}

TEST(SpecialFiles, RefusedAtOnceByEveryReader) {
    TempFolder folder;
    const SpecialFiles special(folder);

    // A reader that waits for a FIFO's writer or reads a device forever is stopped here.
    ::alarm(30);
    for (const std::string& name :
         {special.fifo, special.link_to_fifo, special.dir, special.socket, std::string("/dev/zero"),
          std::string("/dev/urandom"), std::string("/dev/null")}) {
        const std::string refusal = "Cannot open file \"" + name + "\". Not a regular file";
        EXPECT_EQ(Refusal([&] { DetectFileFormat(name); }), refusal);
        CountingSink sink;
        EXPECT_EQ(Refusal([&] { ReadEditorText(name, sink); }), refusal);
        EXPECT_EQ(sink.calls, 0) << name;
    }
    ::alarm(0);

    // A link to a regular file is that file.
    testing::WriteBytes(folder / "file", "a\r\n");
    ASSERT_EQ(::symlink("file", (folder / "to file").c_str()), 0);
    EXPECT_EQ(DetectFileFormat(folder / "to file"), FileFormat::PC);
}

}  // namespace
}  // namespace tolvane
