// Every failure of the document files: the right code and message come out, and nothing is lost.
// Each case runs in a child process, so that a changed user or a mount cannot leak into the rest.
#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

#include "document/detect.h"
#include "document/io_failure.h"
#include "document/save_pipeline.h"
#include "tests/fault_shim.h"
#include "tests/test_files.h"

namespace tolvane {
namespace {

using testing::Exists;
using testing::ReadBytes;
using testing::RunInChild;
using testing::SmallDisk;
using testing::TempFolder;
using testing::WriteBytes;

// "code N: message" for an IoFailure, the message for an editor failure, "ok" for success.
std::string Outcome(const std::function<void()>& action) {
    try {
        action();
        return "ok";
    } catch (const IoFailure& failure) {
        return "code " + std::to_string(failure.code()) + ": " + failure.what();
    } catch (const EditorFileFailure& failure) {
        return failure.what();
    }
}

std::string Detect(const std::string& name) {
    return Outcome([&] { DetectFileFormat(name); });
}

TEST(DetectFailures, MissingFileMissingFolderAndDeniedAccess) {
    TempFolder folder;
    EXPECT_EQ(Detect(folder / "missing.txt"), "code 2: File not found");
    EXPECT_EQ(Detect(folder / "no/such/folder.txt"), "code 3: Invalid filename");
    WriteBytes(folder / "file", "x");
    EXPECT_EQ(Detect(folder / "file/under/a/file"), "code 3: Invalid filename");
    EXPECT_EQ(Detect(folder / std::string(300, 'n')), "code 3: Invalid filename");

    WriteBytes(folder / "secret", "x\r\n");
    ::chmod((folder / "secret").c_str(), 0600);
    EXPECT_EQ(RunInChild([&] { return Detect(folder / "secret"); }, testing::Unprivileged()),
              "code 5: File access denied");
    EXPECT_EQ(Detect(folder.path()), "code 5: File access denied") << "reading a folder";
}

TEST(SaveFailures, TargetIsAFolder) {
    TempFolder folder;
    ASSERT_EQ(::mkdir((folder / "dir").c_str(), 0777), 0);
    WriteBytes(folder / "doc", "doc");
    EXPECT_EQ(Outcome([&] { SavePipeline(folder / "dir", folder / "doc", FileFormat::Unix, "x"); }),
              "code 5: File access denied");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"dir", "doc"})) << "nothing may be written";
}

TEST(SaveFailures, UnreadableBackupSourceEndsTheSaveBeforeAnythingIsWritten) {
    TempFolder folder;
    WriteBytes(folder / "t", "target");
    WriteBytes(folder / "t.bak", "previous");
    ::chmod((folder / "t").c_str(), 0222);  // writable, not readable
    const std::string outcome = RunInChild(
        [&] { return Outcome([&] { SavePipeline(folder / "t", folder / "t", FileFormat::Unix, "new"); }); },
        testing::Unprivileged());
    EXPECT_EQ(outcome, "code 5: File access denied");
    EXPECT_EQ(ReadBytes(folder / "t"), "target");
    EXPECT_EQ(ReadBytes(folder / "t.bak"), "previous");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"t", "t.bak"}));
}

TEST(SaveFailures, ReadOnlyFolder) {
    TempFolder folder;
    WriteBytes(folder / "t", "old\n");
    WriteBytes(folder / "t.bak", "previous");
    ::chmod((folder / "t").c_str(), 0666);
    ::chmod(folder.path().c_str(), 0555);

    // A backup needs a new file beside the old one: the save stops before touching the target.
    EXPECT_EQ(RunInChild([&] {
                  return Outcome([&] { SavePipeline(folder / "t", folder / "t", FileFormat::Unix, "new"); });
              }, testing::Unprivileged()),
              "code 5: File access denied");
    EXPECT_EQ(ReadBytes(folder / "t"), "old\n");
    EXPECT_EQ(ReadBytes(folder / "t.bak"), "previous");

    // Without a backup the target, writable itself, is written in place.
    EXPECT_EQ(RunInChild([&] {
                  return Outcome([&] { SavePipeline(folder / "t", std::nullopt, FileFormat::Unix, "new"); });
              }, testing::Unprivileged()),
              "ok");
    EXPECT_EQ(ReadBytes(folder / "t"), "new\n");

    // A new file cannot be made at all: the message names it.
    EXPECT_EQ(RunInChild([&] {
                  return Outcome([&] { SavePipeline(folder / "n", std::nullopt, FileFormat::Unix, "x"); });
              }, testing::Unprivileged()),
              "Cannot create file \"" + folder.path() + "/n\". Permission denied");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"t", "t.bak"}));
}

TEST(SaveFailures, MissingFolder) {
    TempFolder folder;
    EXPECT_EQ(Outcome([&] { SavePipeline(folder / "gone/t", std::nullopt, FileFormat::PC, "x"); }),
              "Cannot create file \"" + folder.path() + "/gone/t\". No such file or directory");
}

TEST(SaveFailures, DiskFullWhileWritingTheBackup) {
    TempFolder folder;
    const std::string disk = folder / "disk";
    const std::string old_text(96 << 10, 'o');
    const std::string old_backup(96 << 10, 'b');
    const std::string outcome = RunInChild([&]() -> std::string {
        SmallDisk small(disk, 256 << 10);
        if (!small.mounted()) return "no tmpfs";
        WriteBytes(disk + "/t", old_text);
        WriteBytes(disk + "/t.bak", old_backup);
        std::string result = Outcome([&] { SavePipeline(disk + "/t", disk + "/t", FileFormat::Unix, "new"); });
        result += ReadBytes(disk + "/t") == old_text ? "|target intact" : "|target damaged";
        result += ReadBytes(disk + "/t.bak") == old_backup ? "|backup intact" : "|backup damaged";
        result += "|" + std::to_string(TempFolder::NamesOf(disk).size()) + " files";
        return result;
    });
    if (outcome == "no tmpfs") GTEST_SKIP() << "cannot mount a small tmpfs here";
    EXPECT_EQ(outcome, "code 101: Disk full|target intact|backup intact|2 files");
}

TEST(SaveFailures, DiskFullWhileWritingTheTarget) {
    TempFolder folder;
    const std::string disk = folder / "disk";
    const std::string big(512 << 10, 'n');
    const std::string outcome = RunInChild([&]() -> std::string {
        SmallDisk small(disk, 256 << 10);
        if (!small.mounted()) return "no tmpfs";
        WriteBytes(disk + "/t", "old\n");
        std::string result = Outcome([&] { SavePipeline(disk + "/t", disk + "/t", FileFormat::Unix, big); });
        result += ReadBytes(disk + "/t") == "old\n" ? "|target intact" : "|target damaged";
        result += ReadBytes(disk + "/t.bak") == "old\n" ? "|backup made" : "|backup wrong";
        result += "|" + std::to_string(TempFolder::NamesOf(disk).size()) + " files";
        return result;
    });
    if (outcome == "no tmpfs") GTEST_SKIP() << "cannot mount a small tmpfs here";
    EXPECT_EQ(outcome, "code 101: Disk full|target intact|backup made|2 files");
}

TEST(SaveFailures, FailedFlushOrRenameKeepsTheOldTarget) {
    struct Case {
        testing::Call call;
        int err;
        std::string outcome;
    } cases[] = {
        {testing::Call::Fsync, EIO, "code 0: I/O error 5"},
        {testing::Call::Fsync, ENOSPC, "code 101: Disk full"},
        {testing::Call::Rename, EXDEV, "code 0: I/O error 18"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        WriteBytes(folder / "t", "old\r\n");
        WriteBytes(folder / "t.bak", "previous");
        testing::Fault fault(c.call, c.err);
        const std::string outcome =
            Outcome([&] { SavePipeline(folder / "t", folder / "t", FileFormat::Unix, "new"); });
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(ReadBytes(folder / "t"), "old\r\n");
        // The backup fails first, so the previous one stays as well.
        EXPECT_EQ(ReadBytes(folder / "t.bak"), "previous");
        EXPECT_EQ(folder.Names(), (std::vector<std::string>{"t", "t.bak"}));
    }
}

TEST(SaveFailures, FailedFlushOfTheTargetAfterAGoodBackup) {
    TempFolder folder;
    WriteBytes(folder / "t", "old\r\n");
    // Only the target's flush fails: the backup has been written by then.
    CopyToBackup(folder / "t", folder / "t.bak");
    const std::string outcome = Outcome([&] {
        testing::Fault flush(testing::Call::Fsync, EIO);
        WriteConverted(folder / "t", FileFormat::Unix, "new");
    });
    EXPECT_EQ(outcome, "code 0: I/O error 5");
    EXPECT_EQ(ReadBytes(folder / "t"), "old\r\n");
    EXPECT_EQ(ReadBytes(folder / "t.bak"), "old\r\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"t", "t.bak"}));
}

}  // namespace
}  // namespace tolvane
