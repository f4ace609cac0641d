// The document core and tolvane-convert.exe on Windows (run under wine here): the files, names,
// errors and streams that differ from POSIX. The converter runs as a child process, so that this
// test can be the "other program" holding a file open.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "document/byte_file.h"
#include "document/paths.h"
#include "document/save_pipeline.h"
#include "os/file.h"
#include "os/folder.h"
#include "os/metadata.h"
#include "os/process.h"
#include "os/win32.h"

namespace {

using tolvane::os::ToUtf8;

std::wstring converter;

std::wstring Wide(const std::string& utf8) {
    std::wstring wide;
    EXPECT_TRUE(tolvane::os::ToWide(utf8, &wide));
    return wide;
}

// A fresh folder of its own for each test, removed with what is in it.
class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
        // Process numbers repeat from one wine start to the next; the clock does not.
        static int count = 0;
        folder_ = std::wstring(temp) + L"tolvane-test-" + std::to_wstring(::GetTickCount64()) +
                  L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++count);
        ASSERT_TRUE(::CreateDirectoryW(folder_.c_str(), nullptr));
    }

    void TearDown() override {
        WIN32_FIND_DATAW found;
        const HANDLE search = ::FindFirstFileW((folder_ + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring path = folder_ + L"\\" + found.cFileName;
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            } while (::FindNextFileW(search, &found));
            ::FindClose(search);
        }
        ::RemoveDirectoryW(folder_.c_str());
    }

    std::wstring Path(const std::wstring& name) const { return folder_ + L"\\" + name; }

    void Write(const std::wstring& name, const std::string& bytes) const {
        const HANDLE file = ::CreateFileW(Path(name).c_str(), GENERIC_WRITE, tolvane::os::kShareAll,
                                          nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << ::GetLastError();
        DWORD written = 0;
        ASSERT_TRUE(
            ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
        ASSERT_EQ(written, bytes.size());
        ::CloseHandle(file);
    }

    // The file's bytes; "<missing 2>" when it cannot be opened.
    std::string Read(const std::wstring& name) const {
        const HANDLE file = ::CreateFileW(Path(name).c_str(), GENERIC_READ, tolvane::os::kShareAll,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return "<missing " + std::to_string(::GetLastError()) + ">";
        std::string bytes;
        char block[65536];
        DWORD got = 0;
        while (::ReadFile(file, block, sizeof block, &got, nullptr) && got > 0) {
            bytes.append(block, got);
        }
        ::CloseHandle(file);
        return bytes;
    }

    struct Result {
        DWORD exit_code = 0;
        std::string out;
        std::string err;
    };

    // Runs the converter in the test's folder with `arguments` (quoted as given), `input` on its
    // standard input; with `no_output`, started without a standard output (an invalid handle:
    // for none at all, wine hands the child one of its own).
    Result Convert(const std::wstring& arguments, const std::string& input = {},
                   bool no_output = false) const {
        return Run(L"\"" + converter + L"\" " + arguments, input, no_output);
    }

    // The converter started by cmd, as a user at its prompt starts it: `arguments` reach it as
    // cmd passes them on, wildcards unexpanded.
    Result ConvertFromCmd(const std::wstring& arguments) const {
        return Run(L"cmd.exe /c \"\"" + converter + L"\" " + arguments + L"\"");
    }

    // Runs `command` in the test's folder, `input` on its standard input.
    Result Run(std::wstring command, const std::string& input = {}, bool no_output = false) const {
        // Names of their own for each run: wine lets go of a finished child's handles a little
        // later than the child ends.
        static int run = 0;
        const std::wstring number = std::to_wstring(++run);
        const std::wstring in_name = L"stdin" + number + L".bin";
        const std::wstring out_name = L"stdout" + number + L".bin";
        const std::wstring err_name = L"stderr" + number + L".bin";
        Write(in_name, input);
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const auto open = [&](const std::wstring& name, DWORD access, DWORD disposition) {
            return ::CreateFileW(Path(name).c_str(), access, tolvane::os::kShareAll, &inherit,
                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        const HANDLE in = open(in_name, GENERIC_READ, OPEN_EXISTING);
        const HANDLE out = open(out_name, GENERIC_WRITE, CREATE_ALWAYS);
        const HANDLE err = open(err_name, GENERIC_WRITE, CREATE_ALWAYS);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = no_output ? INVALID_HANDLE_VALUE : out;
        startup.hStdError = err;
        PROCESS_INFORMATION process{};
        Result result;
        const BOOL started =
            ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                             nullptr, folder_.c_str(), &startup, &process);
        ::CloseHandle(in);
        ::CloseHandle(out);
        ::CloseHandle(err);
        EXPECT_TRUE(started) << "cannot start the converter, error " << ::GetLastError();
        if (!started) return result;
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &result.exit_code);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
        result.out = Read(out_name);
        result.err = Read(err_name);
        return result;
    }

    std::wstring folder_;
};

TEST_F(WindowsTest, ConvertsBothWaysAndKeepsTheOldBytesInTheBackup) {
    Write(L"a.txt", "one\r\ntwo\r\n");
    tolvane::os::FileInfo before;
    ASSERT_EQ(tolvane::os::InfoOfPath(ToUtf8(Path(L"a.txt")), true, &before), 0);
    EXPECT_NE(before.inode, 0u);
    Result unix = Convert(L"-q --unix a.txt");
    EXPECT_EQ(unix.exit_code, 0u) << unix.err;
    EXPECT_EQ(Read(L"a.txt"), "one\ntwo\n");
    EXPECT_EQ(Read(L"a.txt.bak"), "one\r\ntwo\r\n");
    // A new file took the old one's place (the old one is the backup now, or gone).
    tolvane::os::FileInfo after;
    ASSERT_EQ(tolvane::os::InfoOfPath(ToUtf8(Path(L"a.txt")), true, &after), 0);
    EXPECT_NE(after.inode, before.inode);
    EXPECT_EQ(after.device, before.device);

    Result pc = Convert(L"-q --pc a.txt");
    EXPECT_EQ(pc.exit_code, 0u) << pc.err;
    EXPECT_EQ(Read(L"a.txt"), "one\r\ntwo\r\n");
    EXPECT_EQ(Read(L"a.txt.bak"), "one\ntwo\n");

    // No temporary file is left behind.
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(Path(L"*.tmp").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
}

// Several files go to the disk in groups, each file flushed on its own here; -k keeps their time,
// -n writes another file and leaves its source alone.
TEST_F(WindowsTest, ABatchWithKeepDateAndANewFile) {
    Write(L"b.txt", "b\r\n");
    Write(L"c.txt", "c\r\n");
    Write(L"in.txt", "i\r\n");
    tolvane::os::FileInfo before;
    ASSERT_EQ(tolvane::os::InfoOfPath(ToUtf8(Path(L"b.txt")), true, &before), 0);
    Result unix = Convert(L"-q --unix -k b.txt c.txt -n in.txt out.txt");
    EXPECT_EQ(unix.exit_code, 0u) << unix.err;
    EXPECT_EQ(Read(L"b.txt"), "b\n");
    EXPECT_EQ(Read(L"c.txt"), "c\n");
    EXPECT_EQ(Read(L"b.txt.bak"), "b\r\n");
    EXPECT_EQ(Read(L"in.txt"), "i\r\n");
    EXPECT_EQ(Read(L"out.txt"), "i\n");
    tolvane::os::FileInfo after;
    ASSERT_EQ(tolvane::os::InfoOfPath(ToUtf8(Path(L"b.txt")), true, &after), 0);
    EXPECT_EQ(after.mtime_ns, before.mtime_ns);
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(Path(L"*.tmp").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
}

// The wide command line carries names the ANSI code page has no letters for.
TEST_F(WindowsTest, NamesOutsideTheAnsiCodePage) {
    for (const std::wstring name : {L"caf\u00e9.txt", L"\u65e5\u672c.txt"}) {
        SCOPED_TRACE(ToUtf8(name));
        Write(name, "x\r\ny\r\n");
        Result info = Convert(L"--info \"" + name + L"\"");
        EXPECT_EQ(info.exit_code, 0u) << info.err;
        EXPECT_EQ(info.out, "2\t0\t0\tpc\tuniform\tutf-8\t-\t" + ToUtf8(name) + "\n");
        Result unix = Convert(L"-q --unix \"" + name + L"\"");
        EXPECT_EQ(unix.exit_code, 0u) << unix.err;
        EXPECT_EQ(Read(name), "x\ny\n");
        EXPECT_EQ(Read(name + L".bak"), "x\r\ny\r\n");
    }
}

TEST_F(WindowsTest, ReadOnlyAttributeIsRefusedAndNothingChanges) {
    Write(L"locked.txt", "a\r\nb\r\n");
    ASSERT_TRUE(::SetFileAttributesW(Path(L"locked.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    Result result = Convert(L"-q --unix locked.txt");
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_NE(result.err.find("locked.txt: File access denied"), std::string::npos) << result.err;
    EXPECT_EQ(Read(L"locked.txt"), "a\r\nb\r\n");
    EXPECT_EQ(Read(L"locked.txt.bak"), "<missing 2>");
    EXPECT_TRUE(::GetFileAttributesW(Path(L"locked.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
}

// This process holds the file open without sharing; the converter is the second process.
TEST_F(WindowsTest, FileHeldOpenWithoutSharingGivesTheSharingCode) {
    Write(L"held.txt", "a\r\nb\r\n");
    const HANDLE held = ::CreateFileW(Path(L"held.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Result result = Convert(L"-q --unix held.txt");
    ::CloseHandle(held);
    EXPECT_EQ(result.exit_code, 1u);
    EXPECT_NE(result.err.find("held.txt: I/O error 32"), std::string::npos) << result.err;
    EXPECT_EQ(Read(L"held.txt"), "a\r\nb\r\n");
    EXPECT_EQ(Read(L"held.txt.bak"), "<missing 2>");
}

// A CR at the very end of one read block and its LF at the start of the next are one break.
TEST_F(WindowsTest, CrLfSplitAcrossReadBlocks) {
    std::string bytes(tolvane::kBlockSize - 1, 'x');
    bytes += "\r\nend\r\n";
    Write(L"big.txt", bytes);
    Result info = Convert(L"--info big.txt");
    EXPECT_EQ(info.out, "2\t0\t0\tpc\tuniform\tutf-8\t-\tbig.txt\n");
    Result unix = Convert(L"-q --unix big.txt");
    EXPECT_EQ(unix.exit_code, 0u) << unix.err;
    EXPECT_EQ(Read(L"big.txt"), std::string(tolvane::kBlockSize - 1, 'x') + "\nend\n");
    // The same through standard input, which is read in blocks of its own.
    Result piped = Convert(L"--unix -", bytes);
    EXPECT_EQ(piped.out, std::string(tolvane::kBlockSize - 1, 'x') + "\nend\n");
}

// Standard input and output are binary: no CR added before LF, none taken away.
TEST_F(WindowsTest, StandardInputToStandardOutputByteForByte) {
    Result unix = Convert(L"--unix -", "a\r\nb\r\nc");
    EXPECT_EQ(unix.exit_code, 0u) << unix.err;
    EXPECT_EQ(unix.out, "a\nb\nc\n");
    Result pc = Convert(L"--pc -", "a\nb\n");
    EXPECT_EQ(pc.exit_code, 0u) << pc.err;
    EXPECT_EQ(pc.out, "a\r\nb\r\n");
    Result info = Convert(L"--info", "a\r\nb\n\x1a");
    EXPECT_EQ(info.out, "1\t1\t0\tpc\tmixed\tutf-8\t-\t-\n");
}

// This build reads neither .editorconfig nor git attributes: --configured says so instead of
// leaving every file alone as if that were what the project asked, and --info shows no wish.
TEST_F(WindowsTest, ConfiguredIsRefusedAndInfoShowsNoWish) {
    Write(L".editorconfig", "root = true\n[*]\nend_of_line = lf\n");
    Write(L"a.txt", "x\r\n");
    Result configured = Convert(L"--configured a.txt");
    EXPECT_EQ(configured.exit_code, 2u);
    EXPECT_NE(configured.err.find("--configured is not available: this build reads neither"),
              std::string::npos)
        << configured.err;
    EXPECT_EQ(Read(L"a.txt"), "x\r\n");
    Result info = Convert(L"--info a.txt");
    EXPECT_EQ(info.out, "1\t0\t0\tpc\tuniform\tutf-8\t-\ta.txt\n");
}

// Every name of a hard-linked file must see the new text: it is written in place.
TEST_F(WindowsTest, HardLinkIsWrittenInPlaceAfterTheBackup) {
    Write(L"one.txt", "a\r\nb\r\n");
    if (!::CreateHardLinkW(Path(L"two.txt").c_str(), Path(L"one.txt").c_str(), nullptr)) {
        GTEST_SKIP() << "no hard links here, error " << ::GetLastError();
    }
    tolvane::os::FileInfo one;
    tolvane::os::FileInfo two;
    ASSERT_EQ(tolvane::os::InfoOfPath(ToUtf8(Path(L"one.txt")), true, &one), 0);
    ASSERT_EQ(tolvane::os::InfoOfPath(ToUtf8(Path(L"two.txt")), true, &two), 0);
    EXPECT_EQ(one.links, 2u);
    EXPECT_EQ(one.device, two.device);
    EXPECT_EQ(one.inode, two.inode);

    Result result = Convert(L"-q --unix one.txt");
    EXPECT_EQ(result.exit_code, 0u) << result.err;
    EXPECT_EQ(Read(L"one.txt"), "a\nb\n");
    EXPECT_EQ(Read(L"two.txt"), "a\nb\n");
    EXPECT_EQ(Read(L"one.txt.bak"), "a\r\nb\r\n");
    tolvane::os::FileInfo after;
    ASSERT_EQ(tolvane::os::InfoOfPath(ToUtf8(Path(L"one.txt")), true, &after), 0);
    EXPECT_EQ(after.inode, one.inode);
}

// The hidden attribute survives the replacement.
TEST_F(WindowsTest, ReplacementKeepsTheAttributes) {
    Write(L"hidden.txt", "a\r\n");
    ASSERT_TRUE(::SetFileAttributesW(Path(L"hidden.txt").c_str(),
                                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    Result result = Convert(L"-q --unix hidden.txt");
    EXPECT_EQ(result.exit_code, 0u) << result.err;
    EXPECT_EQ(Read(L"hidden.txt"), "a\n");
    const DWORD attributes = ::GetFileAttributesW(Path(L"hidden.txt").c_str());
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
}

// A second stream cannot be carried by a new file; the file is written in place and keeps it.
TEST_F(WindowsTest, AlternateDataStreamSurvives) {
    Write(L"streams.txt", "a\r\n");
    const HANDLE stream = ::CreateFileW(Path(L"streams.txt:note").c_str(), GENERIC_WRITE, 0,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (stream == INVALID_HANDLE_VALUE) {
        GTEST_SKIP() << "no alternate data streams on this file system, error " << ::GetLastError();
    }
    DWORD written = 0;
    ::WriteFile(stream, "kept", 4, &written, nullptr);
    ::CloseHandle(stream);
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(Path(L"streams.txt:note").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        ::FindClose(search);
        GTEST_SKIP() << "\"streams.txt:note\" is a file of its own here (wine), no stream";
    }
    Result result = Convert(L"-q --unix streams.txt");
    EXPECT_EQ(result.exit_code, 0u) << result.err;
    EXPECT_EQ(Read(L"streams.txt"), "a\n");
    EXPECT_EQ(Read(L"streams.txt:note"), "kept");
}

TEST_F(WindowsTest, CheckListsWhatWouldBeRewrittenAndWritesNothing) {
    Write(L"pc.txt", "a\r\nb\r\n");
    Write(L"unix.txt", "a\nb\n");
    Result unix = Convert(L"--check --unix pc.txt unix.txt");
    EXPECT_EQ(unix.exit_code, 1u) << unix.err;
    EXPECT_EQ(unix.out, "pc.txt: CR LF line breaks (want LF)\n");
    Result pc = Convert(L"--check --pc pc.txt");
    EXPECT_EQ(pc.exit_code, 0u) << pc.err;
    EXPECT_EQ(pc.out, "");
    EXPECT_EQ(Read(L"pc.txt"), "a\r\nb\r\n");
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(Path(L"*.bak").c_str(), &found);
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    if (search != INVALID_HANDLE_VALUE) ::FindClose(search);
}

// Started without a standard output, "-" has nowhere to put its text: a failure, not a success.
TEST_F(WindowsTest, StandardInputWithNoOutputFails) {
    Result piped = Convert(L"--unix -", "a\r\n", true);
    EXPECT_EQ(piped.exit_code, 1u);
    EXPECT_NE(piped.err.find("tolvane-convert: -: standard output is closed"), std::string::npos)
        << piped.err;
}

TEST_F(WindowsTest, MissingFileAndMissingFolderHaveTheirCodes) {
    Result file = Convert(L"-q --unix absent.txt");
    EXPECT_EQ(file.exit_code, 1u);
    EXPECT_NE(file.err.find("absent.txt: File not found"), std::string::npos) << file.err;
    Result folder = Convert(L"-q --unix nowhere\\absent.txt");
    EXPECT_EQ(folder.exit_code, 1u);
    EXPECT_NE(folder.err.find(" nowhere\\absent.txt: Invalid filename"), std::string::npos)
        << folder.err;
}

// cmd and PowerShell pass wildcards on as typed; the converter expands those outside quotes
// itself, by long names, sorted, in the folder the pattern names.
TEST_F(WindowsTest, WildcardsAreExpandedUnlessQuoted) {
    ASSERT_TRUE(::CreateDirectoryW(Path(L"sub").c_str(), nullptr));
    for (const std::wstring name :
         {L"b.txt", L"A.txt", L"c.log", L"e.txtx", L"sub\\d.txt", L"sub\\f", L"sub\\G.x.y"}) {
        Write(name, "x\r\n");
    }
    struct Case {
        const wchar_t* arguments;
        const char* out;
        DWORD exit_code;
    };
    for (const Case& c : {
             Case{L"--check --unix *.txt",
                  "A.txt: CR LF line breaks (want LF)\n"
                  "b.txt: CR LF line breaks (want LF)\n",
                  1},
             Case{L"--check --unix sub\\*.txt", "sub\\d.txt: CR LF line breaks (want LF)\n", 1},
             Case{L"--check --unix ?.log", "c.log: CR LF line breaks (want LF)\n", 1},
             // Every name, with a dot or without, as since DOS.
             Case{L"--check --unix sub\\*.*",
                  "sub\\d.txt: CR LF line breaks (want LF)\n"
                  "sub\\f: CR LF line breaks (want LF)\n"
                  "sub\\G.x.y: CR LF line breaks (want LF)\n",
                  1},
         }) {
        SCOPED_TRACE(ToUtf8(c.arguments));
        const Result result = ConvertFromCmd(c.arguments);
        EXPECT_EQ(result.out, c.out) << result.err;
        EXPECT_EQ(result.exit_code, c.exit_code);
    }
    // A folder matches too, as the C runtime has it, and is no file to convert.
    EXPECT_NE(ConvertFromCmd(L"--check --unix s*").err.find("sub: Not a regular file"),
              std::string::npos);
    // Quoted, or matching nothing, it is a name, and its failure names it.
    for (const std::wstring arguments : {L"--check --unix \"*.txt\"", L"--check --unix *.none"}) {
        const Result result = Convert(arguments);
        EXPECT_EQ(result.exit_code, 1u);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(
            result.err.find(arguments.find(L'"') == std::wstring::npos ? "*.none: " : "*.txt: "),
            std::string::npos)
            << result.err;
    }
    const Result converted = ConvertFromCmd(L"-q --unix *.txt");
    EXPECT_EQ(converted.exit_code, 0u) << converted.err;
    EXPECT_EQ(Read(L"A.txt"), "x\n");
    EXPECT_EQ(Read(L"b.txt"), "x\n");
    EXPECT_EQ(Read(L"e.txtx"), "x\r\n");
    EXPECT_EQ(Read(L"sub\\d.txt"), "x\r\n");
}

// A path of more than 260 characters, however it is written, is read, converted and backed up.
TEST_F(WindowsTest, PathsLongerThanTheOldLimit) {
    std::wstring relative;
    for (int i = 0; i < 5; ++i) {
        relative += std::wstring(60, static_cast<wchar_t>(L'a' + i));
        const std::wstring folder = L"\\\\?\\" + Path(relative);
        ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr)) << ::GetLastError();
        relative += L"\\";
    }
    relative += L"long.txt";
    const std::wstring absolute = Path(relative);
    ASSERT_GT(absolute.size(), 300u);
    const HANDLE file = ::CreateFileW((L"\\\\?\\" + absolute).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << ::GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(file, "a\r\nb\r\n", 6, &written, nullptr));
    ::CloseHandle(file);
    const auto read = [&](const std::wstring& name) {
        const HANDLE h = ::CreateFileW((L"\\\\?\\" + name).c_str(), GENERIC_READ,
                                       tolvane::os::kShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return std::string("<missing>");
        char bytes[64];
        DWORD got = 0;
        ::ReadFile(h, bytes, sizeof bytes, &got, nullptr);
        ::CloseHandle(h);
        return std::string(bytes, got);
    };
    struct Case {
        std::wstring arguments;
        const char* after;
    };
    for (const Case& c : {Case{L"--unix \"" + absolute + L"\"", "a\nb\n"},
                          Case{L"--pc \"\\\\?\\" + absolute + L"\"", "a\r\nb\r\n"},
                          Case{L"--unix \"" + relative + L"\"", "a\nb\n"}}) {
        SCOPED_TRACE(ToUtf8(c.arguments));
        const std::string before = read(absolute);
        const Result result = Convert(L"-q " + c.arguments);
        EXPECT_EQ(result.exit_code, 0u) << result.err;
        EXPECT_EQ(read(absolute), c.after);
        EXPECT_EQ(read(absolute + L".bak"), before);
    }
    const Result info = Convert(L"--info \"" + relative + L"\"");
    EXPECT_EQ(info.out, "0\t2\t0\tunix\tuniform\tutf-8\t-\t" + ToUtf8(relative) + "\n");
    // Left for TearDown, which removes only the top folder's own files.
    ::DeleteFileW((L"\\\\?\\" + absolute).c_str());
    ::DeleteFileW((L"\\\\?\\" + absolute + L".bak").c_str());
    for (std::wstring folder = absolute; folder.size() > folder_.size() + 1;) {
        folder.erase(folder.find_last_of(L'\\'));
        ::RemoveDirectoryW((L"\\\\?\\" + folder).c_str());
    }
}

// The names Windows keeps for devices are no files: refused before anything opens them, with
// nothing made in the folder, in every mode.
TEST_F(WindowsTest, DeviceNamesAreNotRegularFiles) {
    for (const std::wstring name :
         {L"NUL", L"con", L"PRN", L"aux", L"COM1", L"lpt1", L"nul.txt", L"Com2.log", L"CONIN$"}) {
        SCOPED_TRACE(ToUtf8(name));
        for (const std::wstring mode : {L"--info", L"--unix", L"--check --pc"}) {
            const Result result = Convert(mode + L" " + name);
            EXPECT_EQ(result.exit_code, 1u);
            EXPECT_EQ(result.err, "tolvane-convert: " + ToUtf8(name) + ": Not a regular file\r\n");
        }
    }
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(Path(L"*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        const std::wstring name = found.cFileName;
        EXPECT_TRUE(name == L"." || name == L".." || name.rfind(L"std", 0) == 0) << ToUtf8(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

TEST(WindowsPaths, DeviceNames) {
    for (const wchar_t* name : {L"NUL", L"nul", L"nul.txt", L"AUX .log", L"COM9", L"lpt1.x.y",
                                L"CONOUT$", L"COM\u00b9", L"con:"}) {
        EXPECT_TRUE(tolvane::os::IsDeviceName(name)) << ToUtf8(name);
    }
    for (const wchar_t* name :
         {L"NULL", L"nul_", L"xnul", L"COM10", L"COMA", L"console.txt", L".nul", L"LPT", L""}) {
        EXPECT_FALSE(tolvane::os::IsDeviceName(name)) << ToUtf8(name);
    }
}

// The save compares the identity of the version it read with the one it is about to replace:
// two looks at an unchanged file agree, and a write moves it even with the last-write time put
// back.
TEST_F(WindowsTest, IdentityIsStableUntilTheFileChanges) {
    Write(L"same.txt", "a\r\n");
    namespace os = tolvane::os;
    os::Folder folder;
    ASSERT_EQ(os::OpenFolder(ToUtf8(folder_), &folder), 0);
    os::FileInfo by_name;
    os::FileInfo in_folder;
    ASSERT_EQ(os::InfoOfPath(ToUtf8(Path(L"same.txt")), true, &by_name), 0);
    ASSERT_EQ(folder.InfoOf("same.txt", false, &in_folder), 0);
    os::File read;
    os::FileType found = os::FileType::Other;
    ASSERT_EQ(folder.OpenForRead("same.txt", &read, &found), 0);
    os::FileInfo open_info;
    ASSERT_EQ(read.Info(&open_info), 0);
    for (const os::FileInfo* info : {&in_folder, &open_info}) {
        EXPECT_EQ(info->device, by_name.device);
        EXPECT_EQ(info->inode, by_name.inode);
        EXPECT_EQ(info->size, by_name.size);
        EXPECT_EQ(info->mtime_ns, by_name.mtime_ns);
        EXPECT_EQ(info->ctime_ns, by_name.ctime_ns);
    }
    EXPECT_NE(by_name.ctime_ns, 0);
    EXPECT_EQ(by_name.mode, 0666u);

    FILETIME written{};
    {
        os::File write;
        ASSERT_EQ(folder.OpenForWrite("same.txt", &write, &found), 0);
        ASSERT_TRUE(::GetFileTime(os::Native::Handle(write), nullptr, nullptr, &written));
        ::Sleep(20);
        ASSERT_EQ(write.WriteAll("b", 1), 0);
        ASSERT_TRUE(::SetFileTime(os::Native::Handle(write), nullptr, nullptr, &written));
    }
    os::FileInfo after;
    ASSERT_EQ(folder.InfoOf("same.txt", false, &after), 0);
    EXPECT_EQ(after.mtime_ns, by_name.mtime_ns);
    EXPECT_NE(after.ctime_ns, by_name.ctime_ns);

    ASSERT_TRUE(::SetFileAttributesW(Path(L"same.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_EQ(folder.InfoOf("same.txt", false, &after), 0);
    EXPECT_EQ(after.mode, 0444u);
}

// The window keeps the identity a save returns and compares it with the file's, looked up by
// name, each time it comes to the front: a file the save replaced (by renaming its new file over
// the name) must tell the same identity both ways, or every save is taken for another program's.
TEST_F(WindowsTest, ASavedFileHasTheIdentityItsNameShows) {
    Write(L"saved.txt", "one\ntwo\n");
    const std::string name = ToUtf8(Path(L"saved.txt"));
    tolvane::SaveRequest request;
    request.target = name;
    request.backup_source = name;
    request.format = tolvane::FileFormat::PC;
    request.text = "one\r\ntwo\r\n";
    request.replaces = tolvane::IdentityOfFile(name);
    const tolvane::SaveOutcome saved = tolvane::SavePipeline(request);
    EXPECT_EQ(Read(L"saved.txt"), "one\r\ntwo\r\n");
    const std::optional<tolvane::FileIdentity> by_name = tolvane::IdentityOfFile(name);
    ASSERT_TRUE(by_name.has_value());
    EXPECT_EQ(saved.identity.device, by_name->device);
    EXPECT_EQ(saved.identity.inode, by_name->inode);
    EXPECT_TRUE(saved.identity == *by_name);
    EXPECT_NE(by_name->device, 0u);
}

// Relative to the folder, no link is followed: the save must not write through a link put in
// the file's place.
TEST_F(WindowsTest, FolderOpensRefuseALinkAndReadItsTarget) {
    Write(L"target.txt", "a\r\n");
    if (!::CreateSymbolicLinkW(Path(L"link.txt").c_str(), Path(L"target.txt").c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "no symbolic links here, error " << ::GetLastError();
    }
    namespace os = tolvane::os;
    os::Folder folder;
    ASSERT_EQ(os::OpenFolder(ToUtf8(folder_), &folder), 0);
    os::FileInfo info;
    if (folder.InfoOf("link.txt", false, &info) != 0 || info.type != os::FileType::Link) {
        GTEST_SKIP() << "the link made is no reparse point here (wine before 9 keeps none)";
    }
    os::File file;
    os::FileType found = os::FileType::Other;
    EXPECT_EQ(folder.OpenForRead("link.txt", &file, &found), os::kNotRegularFile);
    EXPECT_EQ(found, os::FileType::Link);
    found = os::FileType::Other;
    EXPECT_EQ(folder.OpenForWrite("link.txt", &file, &found), os::kNotRegularFile);
    EXPECT_EQ(found, os::FileType::Link);
    EXPECT_FALSE(file.valid());
    std::string to;
    ASSERT_EQ(folder.ReadLink("link.txt", &to), 0);
    EXPECT_NE(to.find("target.txt"), std::string::npos) << to;
    // By name, the link is followed.
    EXPECT_EQ(os::OpenForRead(ToUtf8(Path(L"link.txt")), os::Waiting::AfterOpen, &file, &found), 0);
}

// No extended attributes: the marker of an unfinished save falls back to a file beside it.
TEST_F(WindowsTest, AttributesAreNotSupportedAndTheModeGivesReadOnly) {
    Write(L"plain.txt", "a\r\n");
    namespace os = tolvane::os;
    os::File file;
    ASSERT_EQ(os::OpenForReadWrite(ToUtf8(Path(L"plain.txt")), &file), 0);
    EXPECT_EQ(os::SetAttribute(file, "user.x", "1"), ENOTSUP);
    EXPECT_FALSE(os::HasAttribute(file, "user.x"));
    EXPECT_TRUE(os::GiveOwnerAndMode(file, 0, 0, 0444));
    EXPECT_TRUE(::GetFileAttributesW(Path(L"plain.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(os::GiveOwnerAndMode(file, 0, 0, 0644));
    EXPECT_FALSE(::GetFileAttributesW(Path(L"plain.txt").c_str()) & FILE_ATTRIBUTE_READONLY);

    const std::string temp = os::TempFolder();
    os::Folder folder;
    EXPECT_EQ(os::OpenFolder(temp, &folder), 0) << temp;
    EXPECT_NE(temp.back(), '\\');
}

TEST(WindowsErrors, Win32CodesMapOntoTheErrnoNames) {
    using tolvane::os::FromWin32;
    EXPECT_EQ(FromWin32(ERROR_FILE_NOT_FOUND), ENOENT);
    EXPECT_EQ(FromWin32(ERROR_PATH_NOT_FOUND), ENOENT);
    EXPECT_EQ(FromWin32(ERROR_ACCESS_DENIED), EACCES);
    EXPECT_EQ(FromWin32(ERROR_SHARING_VIOLATION), EBUSY);
    EXPECT_EQ(FromWin32(ERROR_LOCK_VIOLATION), EBUSY);
    EXPECT_EQ(FromWin32(ERROR_DISK_FULL), ENOSPC);
    EXPECT_EQ(FromWin32(ERROR_HANDLE_DISK_FULL), ENOSPC);
    EXPECT_EQ(FromWin32(ERROR_FILE_EXISTS), EEXIST);
    EXPECT_EQ(FromWin32(ERROR_TOO_MANY_OPEN_FILES), EMFILE);
    EXPECT_EQ(FromWin32(ERROR_CRC), EIO);
}

TEST(WindowsPaths, DriveLettersAndBothSeparators) {
    struct Case {
        const char* path;
        const char* folder;
        const char* base;
    };
    for (const Case& c :
         {Case{"C:\\dir\\a.txt", "C:\\dir", "a.txt"}, Case{"C:\\a.txt", "C:\\", "a.txt"},
          Case{"C:/dir/a.txt", "C:/dir", "a.txt"}, Case{"dir\\sub/a.txt", "dir\\sub", "a.txt"},
          Case{"a.txt", ".", "a.txt"}, Case{"\\a.txt", "\\", "a.txt"},
          Case{"C:a.txt", "C:", "a.txt"},
          Case{"\\\\server\\share\\a.txt", "\\\\server\\share\\", "a.txt"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(tolvane::FolderOf(c.path), c.folder);
        EXPECT_EQ(tolvane::BaseName(c.path), c.base);
    }
    EXPECT_TRUE(tolvane::IsAbsolute("C:\\x"));
    EXPECT_TRUE(tolvane::IsAbsolute("\\\\server\\share\\x"));
    EXPECT_FALSE(tolvane::IsAbsolute("C:x"));
    EXPECT_FALSE(tolvane::IsAbsolute("dir\\x"));
    // Messages name files the way Windows writes them.
    const std::string full = tolvane::FullPath("dir/x.txt");
    EXPECT_EQ(full.find('/'), std::string::npos) << full;
    EXPECT_EQ(full.substr(full.size() - 9), "dir\\x.txt") << full;
    EXPECT_EQ(full[1], ':') << full;
}

TEST(WindowsPaths, FileUrlsNameDrivesAndServers) {
    struct Case {
        const char* host;
        const char* path;
        const char* name;
    };
    for (const Case& c : {Case{"", "/C:/dir/a.txt", "C:/dir/a.txt"}, Case{"", "/c:", "c:"},
                          Case{"server", "/share/a.txt", "//server/share/a.txt"},
                          Case{"", "/dir/a.txt", "/dir/a.txt"}, Case{"", "/C", "/C"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(tolvane::NameOfFileUrl(c.host, c.path), c.name);
    }
}

TEST_F(WindowsTest, CurrentFolderTakesANameOutsideTheCodePage) {
    std::string before;
    ASSERT_EQ(tolvane::os::CurrentFolder(&before), 0);
    ASSERT_TRUE(::CreateDirectoryW(Path(L"\u65e5\u672c-caf\u00e9").c_str(), nullptr));
    const std::string folder = ToUtf8(Path(L"\u65e5\u672c-caf\u00e9"));
    ASSERT_EQ(tolvane::os::SetCurrentFolder(folder), 0);
    std::string now;
    EXPECT_EQ(tolvane::os::CurrentFolder(&now), 0);
    EXPECT_EQ(now, folder);
    EXPECT_EQ(tolvane::os::SetCurrentFolder(folder + "\\missing"), ENOENT);
    ASSERT_EQ(tolvane::os::SetCurrentFolder(before), 0);
    ::RemoveDirectoryW(Path(L"\u65e5\u672c-caf\u00e9").c_str());
}

// The load refuses a file larger than this before reading it: it must be the memory there is,
// not "unknown" (the largest value), which would let any size through.
TEST(WindowsMemory, AvailableMemoryIsWhatTheSystemHas) {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    ASSERT_TRUE(::GlobalMemoryStatusEx(&status));
    const std::uint64_t available = tolvane::os::AvailableMemory();
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, status.ullTotalPageFile);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: windows_test PATH-OF-tolvane-convert.exe\n");
        return 2;
    }
    std::string path = argv[1];
    // ctest hands over the build's Unix name; wine's drive Z: is the Unix root.
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    converter = Wide(path);
    return RUN_ALL_TESTS();
}
