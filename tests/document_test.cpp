// What the document files do when nothing goes wrong: detection, the editor-text conversion, the
// messages, and the bytes a save leaves on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/byte_file.h"
#include "document/detect.h"
#include "document/editor_text.h"
#include "document/error_text.h"
#include "document/failure.h"
#include "document/read_ahead.h"
#include "document/save_pipeline.h"
#include "tests/save_request.h"
#include "tests/test_files.h"

namespace tolvane {
namespace {

using testing::ReadBytes;
using testing::TempFolder;
using testing::WriteBytes;

// Each case is written to the same file "f" and its format read back: by these cases a single CR
// anywhere, even a lone one or one after NUL bytes, makes the file PC, and a file with no CR at
// all, the empty one included, is Unix. The last two cases put one break byte after 3 << 20 =
// 3,145,728 bytes of 'x'.
TEST(DetectFileFormat, OneCrAnywhereMakesAPcFile) {
    struct Case {
        std::string bytes;
        FileFormat expected;
    } cases[] = {
        {"", FileFormat::Unix},
        {"no line break", FileFormat::Unix},
        {"a\nb\n", FileFormat::Unix},
        {"a\r", FileFormat::PC},
        {"a\r\nb\r\n", FileFormat::PC},
        {"first\nsecond\r\n", FileFormat::PC},
        {std::string("a\x1a"
                     "b\r\n"),
         FileFormat::PC},  // Ctrl-Z is data
        {std::string("\0\0\r", 3), FileFormat::PC},
        // A CR far past the first block is still found.
        {std::string(3 << 20, 'x') + "\r", FileFormat::PC},
        {std::string(3 << 20, 'x') + "\n", FileFormat::Unix},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        WriteBytes(folder / "f", c.bytes);
        // The message shows at most the first 20 bytes, so the two 3 MiB cases do not flood the
        // output.
        EXPECT_EQ(DetectFileFormat(folder / "f"), c.expected) << "bytes: " << c.bytes.substr(0, 20);
    }
}

// Each case is checked three ways: the one-shot FileBytesToEditorText, one converter given the
// whole file in a single Feed, and a second fed one byte per call. Both converters must report the
// same counts. A CR directly followed by a LF counts once, as crlf, so "\r\r\n\n" counts one lone
// CR, one CR LF and one lone LF, and becomes three CR LF pairs.
TEST(EditorText, EveryLineBreakBecomesCrLfAndOtherBytesStay) {
    struct Case {
        std::string file;
        std::string text;
        LineBreakCounts counts;  // CR LF, lone LF, lone CR
        // By these cases, a file whose only breaks are lone LFs, or only CR LFs, is not mixed, but
        // any lone CR makes it mixed even when it is the only kind, as in "a\rb\r".
        bool mixed;
    } cases[] = {
        {"", "", {0, 0, 0}, false},
        {"a\r\nb", "a\r\nb", {1, 0, 0}, false},
        {"a\nb\n", "a\r\nb\r\n", {0, 2, 0}, false},
        {"a\rb\r", "a\r\nb\r\n", {0, 0, 2}, true},
        {"\n\r\r\n\r", "\r\n\r\n\r\n\r\n", {1, 1, 2}, true},
        {"\r\r\n\n", "\r\n\r\n\r\n", {1, 1, 1}, true},
        {"a\r\nb\nc", "a\r\nb\r\nc", {1, 1, 0}, true},
        {"\r\n\r\n", "\r\n\r\n", {2, 0, 0}, false},
        {std::string("a\0b\x1a\xff\xfe\n", 7),
         std::string("a\0b\x1a\xff\xfe\r\n", 8),
         {0, 1, 0},
         false},
    };
    // Shared by both converters, so the whole feed and the split feed are held to the same
    // expected counts; each check prints the source bytes when it fails.
    const auto expect_counts = [](const LineBreakCounts& got, const Case& c) {
        EXPECT_EQ(got.crlf, c.counts.crlf) << c.file;
        EXPECT_EQ(got.lf, c.counts.lf) << c.file;
        EXPECT_EQ(got.cr, c.counts.cr) << c.file;
        EXPECT_EQ(got.Mixed(), c.mixed) << c.file;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileBytesToEditorText(c.file), c.text);
        EditorTextConverter whole;
        std::string text;
        whole.Feed(c.file, text);
        // The result is compared only after Finish, so a CR that ends the last Feed is settled
        // there, when no more bytes can follow it.
        whole.Finish(text);
        expect_counts(whole.counts(), c);
        // Fed a byte at a time, so that every pair is split across two blocks once.
        EditorTextConverter converter;
        std::string split;
        // One byte per call puts every CR and its LF in different calls, yet "\r\n" must still
        // come out as one CR LF, not as a lone CR plus a lone LF.
        for (char byte : c.file) converter.Feed(std::string_view(&byte, 1), split);
        converter.Finish(split);
        EXPECT_EQ(split, c.text);
        expect_counts(converter.counts(), c);
    }
}

// Keeps every call it gets; can raise at a given part.
class RecordingSink : public TextSink {
public:
    // Recording the size announced by Begin makes comparing two call lists compare that size too.
    void Begin(std::uint64_t file_size) override {
        calls.push_back("begin " + std::to_string(file_size));
    }
    // The part is counted before it is recorded, so the Append that reaches raise_at throws and is
    // never recorded; with raise_at = 3 the list holds Begin and the first two parts.
    void Append(std::string_view text, std::uint64_t bytes_read) override {
        if (++parts == raise_at) throw std::runtime_error("sink gave up");
        calls.push_back(std::to_string(bytes_read) + ":" + std::string(text));
    }
    std::vector<std::string> calls;
    int parts = 0;
    // The count starts at 0 and only grows, so -1 is never reached and by default the sink never
    // throws.
    int raise_at = -1;
};

// The same file is read once in line and once ahead, each into its own recording sink; the reader
// that reads ahead must make exactly the same Begin and Append calls, with the same text and byte
// counts, and return the same break counts and identity.
TEST(ReadEditorTextAhead, SameCallsAsReadingInLineAndFailuresReachTheCaller) {
    TempFolder folder;
    // Line breaks of every kind, a CR LF split over a block's end, many blocks.
    std::string bytes;
    // Cycles through "ab\r\n", "c\n" and "d\r" until the file holds at least 9 * kBlockSize bytes,
    // so all three break kinds occur many times.
    for (int i = 0; bytes.size() < 9 * kBlockSize; ++i) {
        bytes += i % 3 == 0 ? "ab\r\n" : i % 3 == 1 ? "c\n" : "d\r";
    }
    // The CR lands at offset kBlockSize - 1 and its LF at kBlockSize.
    bytes.insert(kBlockSize - 1, "\r\n");
    WriteBytes(folder / "f.txt", bytes);
    RecordingSink in_line, ahead;
    const LoadedText expected = ReadEditorText(folder / "f.txt", in_line);
    const LoadedText got = ReadEditorTextAhead(folder / "f.txt", ahead);
    EXPECT_EQ(ahead.calls, in_line.calls);
    // More than nine entries means, besides Begin, at least nine Append calls: the text reached
    // the sink in parts.
    EXPECT_GT(ahead.calls.size(), 9u);
    EXPECT_EQ(got.breaks.crlf, expected.breaks.crlf);
    EXPECT_EQ(got.breaks.lf, expected.breaks.lf);
    EXPECT_EQ(got.breaks.cr, expected.breaks.cr);
    EXPECT_TRUE(got.identity == expected.identity);

    // The sink's own failure stops the reader and reaches the caller, after the parts before it.
    RecordingSink giving_up;
    // The third Append throws, so the expected list is the first three entries of the in-line
    // list: Begin and the first two parts.
    giving_up.raise_at = 3;
    EXPECT_THROW(ReadEditorTextAhead(folder / "f.txt", giving_up), std::runtime_error);
    EXPECT_EQ(giving_up.calls,
              std::vector<std::string>(in_line.calls.begin(), in_line.calls.begin() + 3));

    // A folder opens and fails at its first read; a missing file does not open: either way the
    // reader's failure reaches the caller.
    RecordingSink nothing;
    EXPECT_THROW(ReadEditorTextAhead(folder.path(), nothing), IoFailure);
    EXPECT_THROW(ReadEditorTextAhead(folder / "missing.txt", nothing), IoFailure);
}

// Each ShownCode maps to a fixed text; SharingViolation has no words of its own and is shown by
// its number, "I/O error 32".
TEST(Messages, CodesAndTheErrorBoxRules) {
    EXPECT_EQ(IoMessage(ShownCode::FileNotFound), "File not found");
    EXPECT_EQ(IoMessage(ShownCode::InvalidFilename), "Invalid filename");
    EXPECT_EQ(IoMessage(ShownCode::TooManyOpenFiles), "Too many open files");
    EXPECT_EQ(IoMessage(ShownCode::AccessDenied), "File access denied");
    EXPECT_EQ(IoMessage(ShownCode::ReadBeyondEnd), "Read beyond end of file");
    EXPECT_EQ(IoMessage(ShownCode::DiskFull), "Disk full");
    EXPECT_EQ(IoMessage(ShownCode::InvalidNumericInput), "Invalid numeric input");
    EXPECT_EQ(IoMessage(ShownCode::SharingViolation), "I/O error 32");

    // By these cases a full stop is added only when the last byte sorts above '.' (0x2E): 'd' and
    // '2' (0x32) get one, while '.', ')' (0x29), '!' (0x21) and a space do not; an empty text
    // stays empty.
    EXPECT_EQ(WithFullStop("File not found"), "File not found.");
    EXPECT_EQ(WithFullStop("I/O error 32"), "I/O error 32.");
    EXPECT_EQ(WithFullStop("Done."), "Done.");
    EXPECT_EQ(WithFullStop("ends (here)"), "ends (here)");
    EXPECT_EQ(WithFullStop("wow!"), "wow!");
    EXPECT_EQ(WithFullStop("blank "), "blank ");
    EXPECT_EQ(WithFullStop("a/"), "a/.");  // "/" sorts above "."
    EXPECT_EQ(WithFullStop(""), "");

    // The name after the last '\\' or '/' is cut at its first dot, so "Tol.Vane.bin" gives "Tol";
    // the all-capital "MYEDIT" becomes "Myedit", while the lower-case "tolvane" is kept as it is.
    EXPECT_EQ(ProgramTitle("C:\\Tools\\MYEDIT.EXE"), "Myedit");
    EXPECT_EQ(ProgramTitle("/usr/bin/tolvane"), "tolvane");
    EXPECT_EQ(ProgramTitle("./Tol.Vane.bin"), "Tol");
}

// The two messages are built while the temp folder is the working directory, so their relative
// names are prefixed with that folder's path; the old directory is restored before any EXPECT
// runs.
TEST(Messages, EditorFailuresNameTheFullPath) {
    TempFolder folder;
    // A current path longer than this buffer makes getcwd return null, and the test stops at the
    // ASSERT.
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(folder.path().c_str()), 0);
    const std::string open = CannotOpenFile("sub/../notes.txt", ENOENT).what();
    const std::string create = CannotCreateFile("./x y.txt", EACCES).what();
    ASSERT_EQ(::chdir(cwd), 0);
    // Prefixed, never folded: through a link to a folder, "sub/.." is not the folder itself.
    EXPECT_EQ(open, "Cannot open file \"" + folder.path() +
                        "/sub/../notes.txt\". No such file or directory");
    EXPECT_EQ(create, "Cannot create file \"" + folder.path() + "/./x y.txt\". Permission denied");
    // This is the same system text that follows the path in the two messages above, here for
    // ENOSPC.
    EXPECT_EQ(SystemErrorText(ENOSPC), "No space left on device");
}

// Every caught exception is told through Describe: the window shows Joined("\n"), the converter
// after_name on the file's line.
TEST(Messages, DescribeTellsEveryKindOfFailure) {
    // One disk-full failure with ENOSPC is the base of the code, detail and in-place cases below.
    const IoFailure full(ShownCode::DiskFull, ENOSPC);
    struct Case {
        const char* what;
        std::exception_ptr failure;
        std::string box;         // Joined("\n")
        std::string after_name;  // the converter's line
        bool untouched;
    };
    // By these cases, Joined puts a full stop after the first part only when a second part
    // follows, so a bare code stays "Disk full"; after_name joins the same parts with a space.
    // When the path is already on the file's line, as for opening something that is no regular
    // file, after_name drops the "Cannot open file" prefix. Only the in-place failure counts as
    // touched, and a thrown value that is no exception at all becomes "Unknown failure".
    const std::vector<Case> cases = {
        {"code", std::make_exception_ptr(full), "Disk full", "Disk full", true},
        {"code and detail",
         std::make_exception_ptr(full.WithDetail("The file \"/t.bak\" could not be written.")),
         "Disk full.\nThe file \"/t.bak\" could not be written.",
         "Disk full. The file \"/t.bak\" could not be written.", true},
        {"opening no regular file",
         std::make_exception_ptr(NotRegularFile(NotRegularFile::When::Opening, "/f")),
         "Cannot open file \"/f\". Not a regular file", "Not a regular file", true},
        {"saving over no regular file",
         std::make_exception_ptr(
             NotRegularFile(NotRegularFile::When::Saving, "/f", os::FileType::Folder)),
         "File access denied.\n\"/f\" is not a regular file.",
         "File access denied. \"/f\" is not a regular file.", true},
        {"in place, touched",
         std::make_exception_ptr(InPlaceFailure(full, "Restored from \"/t.bak\".", {})),
         "Disk full.\nRestored from \"/t.bak\".", "Disk full. Restored from \"/t.bak\".", false},
        {"stopped", std::make_exception_ptr(SaveStopped(SaveStopped::Reason::Deleted, "/t", {})),
         "deleted by another program since it was read",
         "deleted by another program since it was read", true},
        {"binary", std::make_exception_ptr(BinaryTextSkipped()),
         "binary file skipped (use --force)", "binary file skipped (use --force)", true},
        {"memory", std::make_exception_ptr(std::bad_alloc()), "Cannot allocate memory",
         "Cannot allocate memory", true},
        {"standard", std::make_exception_ptr(std::length_error("too long")), "too long", "too long",
         true},
        {"anything", std::make_exception_ptr(42), "Unknown failure", "Unknown failure", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Description told = Describe(c.failure);
        EXPECT_FALSE(told.cancelled);
        EXPECT_EQ(told.Joined("\n"), c.box);
        EXPECT_EQ(told.after_name, c.after_name);
        EXPECT_EQ(told.untouched, c.untouched);
    }
    // Describe also keeps the code and the errno; BinaryTextSkipped carries no code, SaveStopped
    // keeps its reason, and LoadCancelled is flagged as cancelled.
    EXPECT_EQ(Describe(std::make_exception_ptr(full)).code, ShownCode::DiskFull);
    EXPECT_EQ(Describe(std::make_exception_ptr(full)).sys_errno, ENOSPC);
    EXPECT_FALSE(Describe(std::make_exception_ptr(BinaryTextSkipped())).code);
    EXPECT_EQ(Describe(std::make_exception_ptr(SaveStopped(SaveStopped::Reason::Deleted, "/t", {})))
                  .stopped,
              SaveStopped::Reason::Deleted);
    EXPECT_TRUE(Describe(std::make_exception_ptr(LoadCancelled())).cancelled);
}

// Saves `text` to a fresh target "t" holding "old", with the target as backup source.
struct Saved {
    std::string target;
    std::string backup;
};
// Each call gets its own folder, writes "old\r\n" to "t", saves with "t" as both target and backup
// source, and returns both files; the backup is the target's name plus ".bak".
Saved SaveOnce(FileFormat format, const std::string& text) {
    TempFolder folder;
    WriteBytes(folder / "t", "old\r\n");
    SavePipeline(Save(folder / "t", folder / "t", text, format));
    return {ReadBytes(folder / "t"), ReadBytes(folder / "t.bak")};
}

// By these cases, Unix turns every CR LF into LF and always ends with one break: "" becomes "\n",
// "x" becomes "x\n", and a final lone CR, as in "x\r", becomes that break. PC writes the text
// unchanged and adds nothing, so "" stays empty.
TEST(SavePipeline, ResultsByFormatAndFinalLineBreak) {
    const std::string nul("a\0b", 3);
    struct Case {
        std::string text;
        FileFormat format;
        std::string target;
    } cases[] = {
        {"ab\r\ncd", FileFormat::Unix, "ab\ncd\n"},
        {"ab\r\ncd\r\n", FileFormat::Unix, "ab\ncd\n"},
        {"ab\r\ncd", FileFormat::PC, "ab\r\ncd"},
        {"ab\r\ncd\r\n", FileFormat::PC, "ab\r\ncd\r\n"},
        {"", FileFormat::Unix, "\n"},
        {"", FileFormat::PC, ""},
        {"x", FileFormat::Unix, "x\n"},
        {"\r\n", FileFormat::Unix, "\n"},
        {"\r\n\r\n", FileFormat::Unix, "\n\n"},
        // Ctrl-Z is data: nothing after it is lost.
        {"a\x1a"
         "b\r\nc",
         FileFormat::Unix,
         "a\x1a"
         "b\nc\n"},
        {"a\x1a"
         "b\r\nc",
         FileFormat::PC,
         "a\x1a"
         "b\r\nc"},
        {nul + "\r\n", FileFormat::Unix, nul + "\n"},
        {"\xc3\xa9\xff\r\n", FileFormat::Unix, "\xc3\xa9\xff\n"},
        // A text ending in a line break of its own gets no second one.
        {"x\n", FileFormat::Unix, "x\n"},
        {"x\r", FileFormat::Unix, "x\n"},
    };
    for (const auto& c : cases) {
        const Saved saved = SaveOnce(c.format, c.text);
        EXPECT_EQ(saved.target, c.target) << "text: " << c.text;
        // The backup holds the old bytes, with their CR LF, whatever format the new text is saved
        // in.
        EXPECT_EQ(saved.backup, "old\r\n") << "text: " << c.text;
    }
}

TEST(SavePipeline, LargeTextCrossesManyBlocks) {
    std::string text, unix_bytes;
    // Each line is at least 12 bytes, with a two-byte é, so the text is over 2.4 MB and spans
    // several blocks.
    for (int i = 0; i < 200000; ++i) {
        const std::string line = "line " + std::to_string(i) + " \xc3\xa9";
        text += line + "\r\n";
        unix_bytes += line + "\n";
    }
    EXPECT_EQ(SaveOnce(FileFormat::Unix, text).target, unix_bytes);
    EXPECT_EQ(SaveOnce(FileFormat::PC, text).target, text);
}

// Progress counts the backup, then the text, each part against its own size, as the bytes reach
// the disk, block by block, in order; each part ends at the bytes it wrote.
TEST(SavePipeline, ProgressCountsBackupThenTextAsTheyAreWritten) {
    TempFolder folder;
    // With 3 MiB of old bytes and 5 MiB of text, one report per 1 MB block gives at least 3 backup
    // and 5 text reports, the 8 asked for below.
    const std::string old_bytes(3 << 20, 'o');
    const std::string text(5 << 20, 'n');
    WriteBytes(folder / "t", old_bytes);
    struct Report {
        SavePhase phase;
        std::uint64_t written, total;
    };
    std::vector<Report> reports;
    SaveRequest request;
    request.target = folder / "t";
    request.backup_source = folder / "t";
    request.format = FileFormat::PC;
    request.text = text;
    request.progress = [&](SavePhase phase, std::uint64_t written, std::uint64_t total) {
        reports.push_back({phase, written, total});
    };
    SavePipeline(request);
    ASSERT_GE(reports.size(), 8u);  // a report per 1 MB block at least
    // Counts the leading Backup reports; every report after them must be Text, so the two phases
    // never interleave.
    std::size_t backup_reports = 0;
    while (backup_reports < reports.size() && reports[backup_reports].phase == SavePhase::Backup)
        ++backup_reports;
    ASSERT_GT(backup_reports, 0u);
    ASSERT_LT(backup_reports, reports.size());
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const bool backup = i < backup_reports;
        EXPECT_EQ(reports[i].phase, backup ? SavePhase::Backup : SavePhase::Text) << i;
        EXPECT_EQ(reports[i].total, backup ? old_bytes.size() : text.size()) << i;
        // The written count must grow strictly inside each phase; the first Text report is skipped
        // because its count starts over against the text's size.
        if (i > 0 && i != backup_reports) {
            EXPECT_GT(reports[i].written, reports[i - 1].written) << i;
        }
    }
    // PC writes the text unchanged and it has no breaks, so the last report equals the 5 MiB text
    // size.
    EXPECT_EQ(reports[backup_reports - 1].written, old_bytes.size());
    EXPECT_EQ(reports.back().written, text.size());
    EXPECT_EQ(ReadBytes(folder / "t"), text);
    EXPECT_EQ(ReadBytes(folder / "t.bak"), old_bytes);
}

// The backup takes the target's name, "y.txt.bak", and replaces the older backup, but its bytes
// come from the source "x.txt", copied exactly with its mixed breaks, Ctrl-Z and NUL; the source
// itself is left as it was.
TEST(SavePipeline, BackupIsAnExactCopyOfTheSourceWhateverTheFormat) {
    TempFolder folder;
    const std::string source = std::string(
        "one\r\ntwo\nz\x1a"
        "after\0end",
        18);
    WriteBytes(folder / "x.txt", source);
    WriteBytes(folder / "y.txt.bak", "previous backup");
    ::chmod((folder / "x.txt").c_str(), 0640);
    SavePipeline(Save(folder / "y.txt", folder / "x.txt", "new\r\n", FileFormat::Unix));
    EXPECT_EQ(ReadBytes(folder / "y.txt.bak"), source);
    EXPECT_EQ(ReadBytes(folder / "x.txt"), source);
    EXPECT_EQ(ReadBytes(folder / "y.txt"), "new\n");
    struct stat st {};
    ASSERT_EQ(::stat((folder / "y.txt.bak").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the backup must not be more readable than its source";
    // The folder holds exactly these three names, so the save left no other file behind.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"x.txt", "y.txt", "y.txt.bak"}));
}

// The first save, with no backup source, makes no .bak; the second backs up what the first left on
// disk, already "first\n" with its Unix break added.
TEST(SavePipeline, NoBackupSourceTouchesNoBackup) {
    TempFolder folder;
    SavePipeline(Save(folder / "a.txt", std::nullopt, "first", FileFormat::Unix));
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "first\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.txt"});
    SavePipeline(Save(folder / "a.txt", folder / "a.txt", "second", FileFormat::Unix));
    EXPECT_EQ(ReadBytes(folder / "a.txt.bak"), "first\n");
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "second\n");
}

// The backup source does not exist, so no backup is made, and the older "t.bak" keeps "kept".
TEST(SavePipeline, VanishedBackupSourceMeansNoBackup) {
    TempFolder folder;
    WriteBytes(folder / "t.bak", "kept");
    SavePipeline(Save(folder / "t", folder / "gone", "text", FileFormat::PC));
    EXPECT_EQ(ReadBytes(folder / "t"), "text");
    EXPECT_EQ(ReadBytes(folder / "t.bak"), "kept");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"t", "t.bak"}));
}

// Saving through a symbolic link keeps the link, and the hard link sees the new text, so the file
// the link points to is written where it is; its mode 0751 stays, and the backup is named after
// the link, "link.bak", in the link's folder.
TEST(SavePipeline, KeepsLinksAndPermissionBits) {
    TempFolder folder;
    ASSERT_EQ(::mkdir((folder / "real").c_str(), 0777), 0);
    WriteBytes(folder / "real/file", "old\n");
    ::chmod((folder / "real/file").c_str(), 0751);
    ASSERT_EQ(::symlink("real/file", (folder / "link").c_str()), 0);
    ASSERT_EQ(::link((folder / "real/file").c_str(), (folder / "hard").c_str()), 0);

    SavePipeline(Save(folder / "link", folder / "link", "new\r\n", FileFormat::Unix));

    struct stat st {};
    ASSERT_EQ(::lstat((folder / "link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_EQ(ReadBytes(folder / "real/file"), "new\n");
    EXPECT_EQ(ReadBytes(folder / "hard"), "new\n") << "the other hard link lost the new text";
    ASSERT_EQ(::stat((folder / "real/file").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(ReadBytes(folder / "link.bak"), "old\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"hard", "link", "link.bak", "real"}));
}

TEST(SavePipeline, ReplacedFileKeepsItsModeAndLeavesNoTemporary) {
    TempFolder folder;
    WriteBytes(folder / "script", "#!/bin/sh\r\n");
    ::chmod((folder / "script").c_str(), 0700);
    // A file already named "temp.$$$" must keep its bytes; the save may neither use nor remove it.
    WriteBytes(folder / "temp.$$$", "a user's own file");
    SavePipeline(
        Save(folder / "script", folder / "script", "#!/bin/sh\r\necho\r\n", FileFormat::Unix));
    struct stat st {};
    ASSERT_EQ(::stat((folder / "script").c_str(), &st), 0);
    // The saved file keeps its 0700 mode, and only "script.bak" is added beside the two files that
    // were there.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(ReadBytes(folder / "script"), "#!/bin/sh\necho\n");
    EXPECT_EQ(ReadBytes(folder / "temp.$$$"), "a user's own file");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"script", "script.bak", "temp.$$$"}));
}

}  // namespace
}  // namespace tolvane
