// Reading what a name stands for when it is no regular file: refused before any byte is read, and
// before anything could block.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>

#include "document/byte_file.h"
#include "document/detect.h"
#include "document/text_loader.h"
#include "tests/test_files.h"

namespace tolvane {
namespace {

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
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0666), 0);
    ASSERT_EQ(::symlink("fifo", (folder / "link").c_str()), 0);
    ASSERT_EQ(::mkdir((folder / "dir").c_str(), 0777), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (folder / "socket").copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    // A reader that waits for a FIFO's writer or reads a device forever is stopped here.
    ::alarm(30);
    for (const std::string& name :
         {folder / "fifo", folder / "link", folder / "dir", folder / "socket",
          std::string("/dev/zero"), std::string("/dev/urandom"), std::string("/dev/null")}) {
        const std::string refusal = "Cannot open file \"" + name + "\". Not a regular file";
        EXPECT_EQ(Refusal([&] { DetectFileFormat(name); }), refusal);
        CountingSink sink;
        EXPECT_EQ(Refusal([&] { ReadEditorText(name, sink); }), refusal);
        EXPECT_EQ(sink.calls, 0) << name;
    }
    ::alarm(0);
    ::close(sock);

    // A link to a regular file is that file.
    testing::WriteBytes(folder / "file", "a\r\n");
    ASSERT_EQ(::symlink("file", (folder / "to file").c_str()), 0);
    EXPECT_EQ(DetectFileFormat(folder / "to file"), FileFormat::PC);
}

}  // namespace
}  // namespace tolvane
