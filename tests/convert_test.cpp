// tolvane-convert as a user runs it: the real executable, as a process, on files made here.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_files.h"

namespace tolvane::testing {
namespace {

struct Ran {
    int status = -1;  // the exit status, or -1 when killed for hanging or by a signal
    int signal = 0;   // the signal that ended it
    std::string out;
    std::string err;
};

std::string BaseOf(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// Runs tolvane-convert with `args` in `folder`, `input` on standard input. A run that has not
// ended after 20 seconds is killed and shows as status -1: a hang fails, it does not stall.
// Once `interrupt_when` holds, the run gets a SIGINT.
Ran Convert(const std::string& folder, const std::vector<std::string>& args,
            const std::string& input = "", const std::function<bool()>& interrupt_when = nullptr) {
    const std::string in_name = folder + "/../" + BaseOf(folder) + ".stdin";
    const std::string out_name = folder + "/../" + BaseOf(folder) + ".stdout";
    const std::string err_name = folder + "/../" + BaseOf(folder) + ".stderr";
    WriteBytes(in_name, input);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::open(in_name.c_str(), O_RDONLY), 0);
        ::dup2(::open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(TOLVANE_CONVERT)};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(TOLVANE_CONVERT, argv.data());
        ::_exit(127);
    }
    Ran run;
    std::function<bool()> interrupt = interrupt_when;
    const int status = WaitOrKill(child, 20, [&] {
        if (interrupt && interrupt()) {
            ::kill(child, SIGINT);
            interrupt = nullptr;
        }
    });
    if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    if (status != -1 && WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.out = ReadBytes(out_name);
    run.err = ReadBytes(err_name);
    for (const auto& name : {in_name, out_name, err_name}) ::unlink(name.c_str());
    return run;
}

// A time long past, so that a rewrite would show in the modification time.
constexpr time_t kOldTime = 1000000000;

void MakeOld(const std::string& name) {
    const timespec times[2] = {{kOldTime, 0}, {kOldTime, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
}

time_t ModifiedAt(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? st.st_mtime : -1;
}

struct Case {
    const char* name;
    std::string bytes;
    std::string as_unix;  // what --unix leaves; equal to `bytes` means left untouched
    std::string as_pc;
    const char* info;  // the --info fields before the name
};

const std::string kLong(1 << 20, 'x');  // a CR LF pair split across the first two read blocks

// ASCII text in UTF-16 or UTF-32 code units.
std::string Units(const std::string& ascii, int width, bool big) {
    std::string out;
    for (const char c : ascii) {
        std::string unit(static_cast<std::size_t>(width), '\0');
        unit[big ? unit.size() - 1 : 0] = c;
        out += unit;
    }
    return out;
}
std::string Le(const std::string& ascii) {
    return Units(ascii, 2, false);
}
std::string Be(const std::string& ascii) {
    return Units(ascii, 2, true);
}
std::string Le32(const std::string& ascii) {
    return Units(ascii, 4, false);
}
std::string Be32(const std::string& ascii) {
    return Units(ascii, 4, true);
}
std::string PcOf(const std::string& unix_text) {
    std::string pc;
    for (const char c : unix_text) pc += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return pc;
}
const std::string kLeMark = "\xFF\xFE", kBeMark = "\xFE\xFF";
const std::string kLe32Mark("\xFF\xFE\0\0", 4), kBe32Mark("\0\0\xFE\xFF", 4);
// Long enough to be taken for UTF-16 without a mark.
const std::string kSentence = "the quick brown fox\njumps over the lazy dog\n";

const std::vector<Case> kCases = {
    {"pc.txt", "a\r\nb\r\n", "a\nb\n", "a\r\nb\r\n", "2\t0\t0\tpc\tuniform\tutf-8"},
    {"unix.txt", "a\nb\n", "a\nb\n", "a\r\nb\r\n", "0\t2\t0\tunix\tuniform\tutf-8"},
    {"mixed.txt", "a\nb\r\nc\rd", "a\nb\nc\nd\n", "a\r\nb\r\nc\r\nd", "1\t1\t1\tpc\tmixed\tutf-8"},
    {"unix_and_pc.txt", "a\nb\r\n", "a\nb\n", "a\r\nb\r\n", "1\t1\t0\tpc\tmixed\tutf-8"},
    {"lone_cr.txt", "a\rb\r", "a\nb\n", "a\r\nb\r\n", "0\t0\t2\tpc\tmixed\tutf-8"},
    {"cr_crlf.txt", "a\r\r\nb", "a\n\nb\n", "a\r\n\r\nb", "1\t0\t1\tpc\tmixed\tutf-8"},
    // An empty file has no line to end, in every mode.
    {"empty.txt", "", "", "", "0\t0\t0\tunix\tuniform\tutf-8"},
    {"only_break.txt", "\r\n", "\n", "\r\n", "1\t0\t0\tpc\tuniform\tutf-8"},
    {"no_break.txt", "abc", "abc\n", "abc", "0\t0\t0\tunix\tuniform\tutf-8"},
    {"unix_no_final.txt", "a\nb", "a\nb\n", "a\r\nb", "0\t1\t0\tunix\tuniform\tutf-8"},
    {"pc_no_final.txt", "a\r\nb", "a\nb\n", "a\r\nb", "1\t0\t0\tpc\tuniform\tutf-8"},
    {"invalid_utf8.txt", "x\x7fy\xff\xc3(\r\nz\r\n", "x\x7fy\xff\xc3(\nz\n",
     "x\x7fy\xff\xc3(\r\nz\r\n", "2\t0\t0\tpc\tuniform\twindows-1252"},
    {"ctrl_z.txt", "a\x1a\r\nb\x1a\r\nc", "a\x1a\nb\x1a\nc\n", "a\x1a\r\nb\x1a\r\nc",
     "2\t0\t0\tpc\tuniform\tutf-8"},
    {"ctrl_z_unix.txt", "a\x1a\nb\x1a\n", "a\x1a\nb\x1a\n", "a\x1a\r\nb\x1a\r\n",
     "0\t2\t0\tunix\tuniform\tutf-8"},
    {"split_pair.txt", kLong.substr(1) + "\r\ny\r\n", kLong.substr(1) + "\ny\n",
     kLong.substr(1) + "\r\ny\r\n", "2\t0\t0\tpc\tuniform\tutf-8"},
    {"utf8_bom.txt",
     "\xEF\xBB\xBF"
     "a\r\n",
     "\xEF\xBB\xBF"
     "a\n",
     "\xEF\xBB\xBF"
     "a\r\n",
     "1\t0\t0\tpc\tuniform\tutf-8-bom"},
    // Wider code units: line breaks are characters, the mark (or its absence) stays.
    {"le_bom_pc.txt", kLeMark + Le("a\r\nb\r\n"), kLeMark + Le("a\nb\n"),
     kLeMark + Le("a\r\nb\r\n"), "2\t0\t0\tpc\tuniform\tutf-16le"},
    {"be_bom_unix_no_final.txt", kBeMark + Be("a\nb"), kBeMark + Be("a\nb\n"),
     kBeMark + Be("a\r\nb"), "0\t1\t0\tunix\tuniform\tutf-16be"},
    {"le_mixed.txt", kLeMark + Le("a\r\nb\nc\rd"), kLeMark + Le("a\nb\nc\nd\n"),
     kLeMark + Le("a\r\nb\r\nc\r\nd"), "1\t1\t1\tpc\tmixed\tutf-16le"},
    {"le_no_bom.txt", Le(kSentence), Le(kSentence), Le(PcOf(kSentence)),
     "0\t2\t0\tunix\tuniform\tutf-16le"},
    {"be_no_bom.txt", Be(PcOf(kSentence)), Be(kSentence), Be(PcOf(kSentence)),
     "2\t0\t0\tpc\tuniform\tutf-16be"},
    {"utf32le.txt", kLe32Mark + Le32("x\r\ny\r\n"), kLe32Mark + Le32("x\ny\n"),
     kLe32Mark + Le32("x\r\ny\r\n"), "2\t0\t0\tpc\tuniform\tutf-32le"},
    {"utf32be.txt", kBe32Mark + Be32("x\ny"), kBe32Mark + Be32("x\ny\n"),
     kBe32Mark + Be32("x\r\ny"), "0\t1\t0\tunix\tuniform\tutf-32be"},
    {"le_mark_only.txt", kLeMark, kLeMark, kLeMark, "0\t0\t0\tunix\tuniform\tutf-16le"},
};

class ConvertTable : public ::testing::TestWithParam<const char*> {};

// The names --check lists, one a line, each before its ": ".
std::vector<std::string> CheckedNames(const std::string& out) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at < out.size();) {
        const std::size_t end = out.find('\n', at);
        names.push_back(out.substr(at, out.find(": ", at) - at));
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return names;
}

// Every case in one run, so that the files go through the workers together.
TEST_P(ConvertTable, EachFileEndsAsSaveWritesItAndOnlyChangedOnesAreRewritten) {
    const bool to_unix = std::string(GetParam()) == "--unix";
    TempFolder folder;
    std::vector<std::string> args{GetParam()};
    std::vector<std::string> rewritten;
    for (const auto& c : kCases) {
        WriteBytes(folder / c.name, c.bytes);
        MakeOld(folder / c.name);
        args.push_back(c.name);
        if ((to_unix ? c.as_unix : c.as_pc) != c.bytes) rewritten.push_back(c.name);
    }
    // --check names exactly the files the conversion then rewrites, and writes nothing.
    std::vector<std::string> check_args = args;
    check_args.insert(check_args.begin(), "--check");
    const Ran check = Convert(folder.path(), check_args);
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(CheckedNames(check.out), rewritten) << check.out;
    EXPECT_EQ(check.err, "");
    EXPECT_EQ(folder.Names().size(), kCases.size());
    for (const auto& c : kCases) EXPECT_EQ(ModifiedAt(folder / c.name), kOldTime) << c.name;

    const Ran run = Convert(folder.path(), args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string& wanted = to_unix ? c.as_unix : c.as_pc;
        EXPECT_EQ(ReadBytes(folder / c.name), wanted);
        if (wanted == c.bytes) {
            EXPECT_EQ(ModifiedAt(folder / c.name), kOldTime) << "rewritten though unchanged";
            EXPECT_FALSE(Exists(folder / (std::string(c.name) + ".bak")));
        } else {
            EXPECT_NE(ModifiedAt(folder / c.name), kOldTime);
            EXPECT_EQ(ReadBytes(folder / (std::string(c.name) + ".bak")), c.bytes);
        }
    }
    // Converting again finds every file done.
    for (const auto& c : kCases) MakeOld(folder / c.name);
    const auto before = folder.Names();
    EXPECT_EQ(Convert(folder.path(), args).status, 0);
    EXPECT_EQ(folder.Names(), before);
    for (const auto& c : kCases) EXPECT_EQ(ModifiedAt(folder / c.name), kOldTime) << c.name;
    const Ran checked_again = Convert(folder.path(), check_args);
    EXPECT_EQ(checked_again.status, 0);
    EXPECT_EQ(checked_again.out, "");
}

INSTANTIATE_TEST_SUITE_P(Formats, ConvertTable, ::testing::Values("--unix", "--pc"));

TEST(Convert, InfoPrintsTheCountsOfEveryFileInArgumentOrderAndChangesNothing) {
    TempFolder folder;
    std::vector<std::string> args{"--info"};
    std::string wanted;
    for (auto c = kCases.rbegin(); c != kCases.rend(); ++c) {
        WriteBytes(folder / c->name, c->bytes);
        MakeOld(folder / c->name);
        args.push_back(c->name);
        wanted += std::string(c->info) + "\t-\t" + c->name + "\n";
    }
    const auto before = folder.Names();
    const Ran run = Convert(folder.path(), args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, wanted);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(folder.Names(), before);
    for (const auto& c : kCases) EXPECT_EQ(ModifiedAt(folder / c.name), kOldTime) << c.name;
}

// Binary files, and files whose UTF-16 or UTF-32 mark they do not live up to, are left alone
// beside files that are converted; --force converts binary ones by their bytes and damaged ones
// by their units, each unit that does not read kept where it is.
TEST(Convert, BinaryFilesAreSkippedUnlessForced) {
    struct Binary {
        const char* name;
        std::string bytes;
        std::string as_unix;  // with --force
    };
    const std::string lookalike = std::string("a\0b\0c\0d\0", 8) + PcOf(kSentence);
    const std::vector<Binary> binaries = {
        {"nul.bin", std::string("x\0y\r\n", 5), std::string("x\0y\n", 4)},
        {"control.bin",
         "a\x01"
         "b\r\n",
         "a\x01"
         "b\n"},
        // A few NULs at its start make no UTF-16 of an 8-bit file.
        {"lookalike.txt", lookalike, std::string("a\0b\0c\0d\0", 8) + kSentence},
        {"half_unit.txt", kLeMark + Le("a\r\n") + "b", kLeMark + Le("a\n") + "b"},
        {"unpaired.txt", kBeMark + std::string("\xDC\0", 2) + Be("\r\n"),
         kBeMark + std::string("\xDC\0", 2) + Be("\n")},
    };
    TempFolder folder;
    std::vector<std::string> args{"--unix", "good.txt"};
    std::string skipped;
    WriteBytes(folder / "good.txt", "a\r\n");
    for (const auto& b : binaries) {
        WriteBytes(folder / b.name, b.bytes);
        args.push_back(b.name);
        skipped +=
            std::string("tolvane-convert: ") + b.name + ": binary file skipped (use --force)\n";
    }
    const Ran run = Convert(folder.path(), args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, skipped);
    EXPECT_EQ(ReadBytes(folder / "good.txt"), "a\n");
    for (const auto& b : binaries) {
        EXPECT_EQ(ReadBytes(folder / b.name), b.bytes) << b.name;
        EXPECT_FALSE(Exists(folder / (std::string(b.name) + ".bak"))) << b.name;
    }
    const Ran info = Convert(folder.path(), {"--info", "nul.bin", "half_unit.txt"});
    EXPECT_EQ(info.out,
              "1\t0\t0\tpc\tuniform\tbinary\t-\tnul.bin\n"
              "1\t0\t0\tpc\tuniform\tbinary\t-\thalf_unit.txt\n");

    args.insert(args.begin(), "--check");
    const Ran checked = Convert(folder.path(), args);
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out, "");  // good.txt is converted by now
    EXPECT_EQ(checked.err, skipped);

    // Forced, they are checked as they would be converted.
    args.insert(args.begin(), "--force");
    const Ran checked_forced = Convert(folder.path(), args);
    EXPECT_EQ(checked_forced.status, 1);
    EXPECT_EQ(checked_forced.err, "");
    std::vector<std::string> binary_names;
    for (const auto& b : binaries) binary_names.push_back(b.name);
    EXPECT_EQ(CheckedNames(checked_forced.out), binary_names) << checked_forced.out;

    args.erase(args.begin(), args.begin() + 2);
    args.insert(args.begin(), "--force");
    const Ran forced = Convert(folder.path(), args);
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.err, "");
    for (const auto& b : binaries) {
        EXPECT_EQ(ReadBytes(folder / b.name), b.as_unix) << b.name;
        EXPECT_EQ(ReadBytes(folder / (std::string(b.name) + ".bak")), b.bytes) << b.name;
    }
}

// UTF-16 in another script than Latin and without a mark is converted by its units, as the
// editor reads it, and so is a damaged file with --force, whether it comes as a file or on
// standard input.
TEST(Convert, BomLessUtf16InOtherScriptsIsConvertedByItsUnits) {
    // Units given as 16-bit values, little-endian or big-endian.
    const auto units = [](std::initializer_list<unsigned> values, bool big) {
        std::string out;
        for (const unsigned u : values) {
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            out += big ? std::string{hi, lo} : std::string{lo, hi};
        }
        return out;
    };
    const struct {
        const char* name;
        std::string bytes, as_unix, as_pc, info;
    } files[] = {
        // č is the bytes 0D 01: read as 8-bit this is a PC file, and Unix makes Ċ of it.
        {"czech.txt", units({0x10d, 0x10d, ' ', 'N', '\r', '\n', 0x10d, '\r', '\n'}, false),
         units({0x10d, 0x10d, ' ', 'N', '\n', 0x10d, '\n'}, false),
         units({0x10d, 0x10d, ' ', 'N', '\r', '\n', 0x10d, '\r', '\n'}, false),
         "2\t0\t0\tpc\tuniform\tutf-16le"},
        {"greek.txt", units({0x3b1, 0x3b2, 0x3b3, '\n', 0x3b4, '\n'}, true),
         units({0x3b1, 0x3b2, 0x3b3, '\n', 0x3b4, '\n'}, true),
         units({0x3b1, 0x3b2, 0x3b3, '\r', '\n', 0x3b4, '\r', '\n'}, true),
         "0\t2\t0\tunix\tuniform\tutf-16be"},
        {"cjk.txt", units({0x4e00, 0x4e0a, '\r', 0x4e0d, '\r'}, false),
         units({0x4e00, 0x4e0a, '\n', 0x4e0d, '\n'}, false),
         units({0x4e00, 0x4e0a, '\r', '\n', 0x4e0d, '\r', '\n'}, false),
         "0\t0\t2\tpc\tmixed\tutf-16le"},
        {"emoji.txt", units({0xd83d, 0xde00, '\r', '\n', 0xd83c, 0xdf89, '\n'}, true),
         units({0xd83d, 0xde00, '\n', 0xd83c, 0xdf89, '\n'}, true),
         units({0xd83d, 0xde00, '\r', '\n', 0xd83c, 0xdf89, '\r', '\n'}, true),
         "1\t1\t0\tpc\tmixed\tutf-16be"},
    };
    TempFolder folder;
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        WriteBytes(folder / f.name, f.bytes);
        const Ran info = Convert(folder.path(), {"--info", f.name});
        EXPECT_EQ(info.out, f.info + "\t-\t" + f.name + "\n");
        const Ran to_unix = Convert(folder.path(), {"--unix", "-k", f.name});
        EXPECT_EQ(to_unix.err, "");
        EXPECT_EQ(ReadBytes(folder / f.name), f.as_unix);
        const Ran to_pc = Convert(folder.path(), {"--pc", "-k", f.name});
        EXPECT_EQ(to_pc.err, "");
        EXPECT_EQ(ReadBytes(folder / f.name), f.as_pc);
        const Ran piped = Convert(folder.path(), {"--unix", "-"}, f.bytes);
        EXPECT_EQ(piped.out, f.as_unix);
    }
    // A damaged file through standard input: skipped, or kept unit for unit with --force.
    const std::string damaged =
        kLeMark + Le("a\r\n") + std::string("\x00\xDC", 2) + Le("b\r\n") + "Z";
    const Ran refused = Convert(folder.path(), {"--unix", "-"}, damaged);
    EXPECT_EQ(refused.err, "tolvane-convert: -: binary file skipped (use --force)\n");
    const Ran forced = Convert(folder.path(), {"--unix", "--force", "-"}, damaged);
    EXPECT_EQ(forced.out, kLeMark + Le("a\n") + std::string("\x00\xDC", 2) + Le("b\n") + "Z");
}

// What --check says of a file is what it has, against what was asked; nothing is written, and the
// exit status says whether some file is not so.
TEST(Convert, CheckSaysWhatEachFileHasAndWritesNothing) {
    struct Shape {
        const char* name;
        std::string bytes;
        const char* unix_line;  // after "NAME: "; empty: already so
        const char* pc_line;
    };
    const std::vector<Shape> shapes = {
        {"pc.txt", "a\r\nb\r\n", "CR LF line breaks (want LF)", ""},
        {"unix.txt", "a\nb\n", "", "LF line breaks (want CR LF)"},
        {"cr.txt", "a\rb\r", "lone CR line breaks (want LF)", "lone CR line breaks (want CR LF)"},
        {"mixed.txt", "a\r\nb\r\nc\r\nd\ne\nf", "mixed line breaks, 3 CR LF, 2 LF (want LF)",
         "mixed line breaks, 3 CR LF, 2 LF (want CR LF)"},
        {"all.txt", "a\rb\nc\r\n", "mixed line breaks, 1 CR LF, 1 LF, 1 lone CR (want LF)",
         "mixed line breaks, 1 CR LF, 1 LF, 1 lone CR (want CR LF)"},
        {"no_final.txt", "a\nb", "LF line breaks, but none at the end (want LF)",
         "LF line breaks (want CR LF)"},
        {"pc_no_final.txt", "a\r\nb", "CR LF line breaks (want LF)", ""},
        {"one_line.txt", "abc", "no line break at the end (want LF)", ""},
        {"empty.txt", "", "", ""},
        {"le.txt", kLeMark + Le("a\r\nb\r\n"), "CR LF line breaks (want LF)", ""},
    };
    TempFolder folder;
    std::vector<std::string> names;
    std::string want_unix, want_pc;
    for (const auto& shape : shapes) {
        WriteBytes(folder / shape.name, shape.bytes);
        MakeOld(folder / shape.name);
        names.push_back(shape.name);
        if (*shape.unix_line) want_unix += std::string(shape.name) + ": " + shape.unix_line + "\n";
        if (*shape.pc_line) want_pc += std::string(shape.name) + ": " + shape.pc_line + "\n";
    }
    for (const auto& [mode, wanted] :
         {std::pair<const char*, std::string>{"--unix", want_unix}, {"--pc", want_pc}}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> args{"--check", mode};
        args.insert(args.end(), names.begin(), names.end());
        const Ran run = Convert(folder.path(), args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, wanted);
        EXPECT_EQ(run.err, "");
    }
    EXPECT_EQ(folder.Names().size(), shapes.size());
    for (const auto& shape : shapes) EXPECT_EQ(ModifiedAt(folder / shape.name), kOldTime);

    // All in the format: silent, 0. Standard input is checked too.
    EXPECT_EQ(Convert(folder.path(), {"--unix", "--check", "unix.txt"}).status, 0);
    const Ran in_format = Convert(folder.path(), {"--check", "--unix", "unix.txt", "-"}, "a\n");
    EXPECT_EQ(in_format.status, 0);
    EXPECT_EQ(in_format.out + in_format.err, "");
    const Ran input = Convert(folder.path(), {"--check", "--pc", "-"}, "a\nb\r\n");
    EXPECT_EQ(input.status, 1);
    EXPECT_EQ(input.out, "-: mixed line breaks, 1 CR LF, 1 LF (want CR LF)\n");

    // A file that cannot be read fails on standard error, and fails the check.
    const Ran missing = Convert(folder.path(), {"--check", "--unix", "unix.txt", "missing.txt"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "tolvane-convert: missing.txt: File not found\n");
}

// -v says of every file what became of it, on standard error as dos2unix does; failures keep
// their own lines, with nothing added.
TEST(Convert, VerboseTellsWhatBecameOfEachFile) {
    TempFolder folder;
    WriteBytes(folder / "pc.txt", "a\r\n");
    WriteBytes(folder / "unix.txt", "a\n");
    WriteBytes(folder / "nul.bin", std::string("a\0\r\n", 4));
    const Ran check =
        Convert(folder.path(), {"--verbose", "--check", "--pc", "pc.txt", "unix.txt"});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "unix.txt: LF line breaks (want CR LF)\n");
    EXPECT_EQ(check.err, "tolvane-convert: pc.txt: already CR LF\n");
    const Ran run =
        Convert(folder.path(),
                {"-v", "--unix", "pc.txt", "unix.txt", "missing.txt", "nul.bin", "-"}, "b\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "b\n");
    EXPECT_EQ(run.err,
              "tolvane-convert: pc.txt: converted to LF\n"
              "tolvane-convert: unix.txt: already LF, left untouched\n"
              "tolvane-convert: missing.txt: File not found\n"
              "tolvane-convert: nul.bin: binary file skipped (use --force)\n"
              "tolvane-convert: -: converted to LF\n");
}

TEST(Convert, NoBackupRewritesWithoutADotBak) {
    TempFolder folder;
    WriteBytes(folder / "a.txt", "a\r\n");
    const Ran run = Convert(folder.path(), {"--no-backup", "--unix", "a.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "a\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.txt"});
}

// A name with no room left for ".bak" is refused before anything is written, unless the user
// asked for no backup.
TEST(Convert, ANameWithNoRoomForItsBackupNeedsNoBackup) {
    TempFolder folder;
    const std::string name(253, 'n');
    WriteBytes(folder / name, "a\r\n");
    Ran run = Convert(folder.path(), {"--unix", name});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadBytes(folder / name), "a\r\n");
    EXPECT_NE(run.err.find("tolvane-convert: " + name +
                           ": not saved: its backup file cannot be made, its name would be too "
                           "long (--no-backup converts it without one)"),
              std::string::npos)
        << run.err;
    run = Convert(folder.path(), {"--unix", "--no-backup", name});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(folder / name), "a\n");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{name});
}

// A ".bak" marked as the only good copy keeps the file from being converted, unless the file is
// byte for byte that ".bak": then nothing was lost, and the mark goes.
TEST(Convert, AnIncompleteMarkStopsOnlyWhileTheFileDiffersFromItsBackup) {
    TempFolder folder;
    for (const bool same : {false, true}) {
        SCOPED_TRACE(same);
        WriteBytes(folder / "a", "a\r\n");
        WriteBytes(folder / "a.bak", same ? "a\r\n" : "older\r\n");
        WriteBytes(folder / "a.bak.incomplete", "");
        const Ran run = Convert(folder.path(), {"--unix", "a"});
        if (same) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(ReadBytes(folder / "a"), "a\n");
            EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a", "a.bak"}));
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.err.find("holds the only good copy"), std::string::npos) << run.err;
            EXPECT_EQ(ReadBytes(folder / "a"), "a\r\n");
            EXPECT_TRUE(Exists(folder / "a.bak.incomplete"));
        }
        EXPECT_EQ(ReadBytes(folder / "a.bak"), same ? "a\r\n" : "older\r\n");
    }
}

// A missing file, a folder and a FIFO among good files: each refused at once with its message,
// in argument order, and the good ones still converted.
TEST(Convert, FailuresAreReportedInOrderAndTheOtherFilesAreStillDone) {
    TempFolder folder;
    WriteBytes(folder / "a.txt", "a\r\n");
    WriteBytes(folder / "b.txt", "b\r\n");
    ASSERT_EQ(::mkdir((folder / "dir").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
    const Ran run = Convert(folder.path(), {"--unix", "a.txt", "missing.txt", "dir", "fifo",
                                            "b.txt", "nofolder/x.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "tolvane-convert: missing.txt: File not found\n"
              "tolvane-convert: dir: Not a regular file\n"
              "tolvane-convert: fifo: Not a regular file\n"
              "tolvane-convert: nofolder/x.txt: Invalid filename\n");
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "a\n");
    EXPECT_EQ(ReadBytes(folder / "b.txt"), "b\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.txt", "a.txt.bak", "b.txt", "b.txt.bak",
                                                        "dir", "fifo"}));

    const Ran info = Convert(folder.path(), {"--info", "fifo", "a.txt", "dir"});
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.out, "0\t1\t0\tunix\tuniform\tutf-8\t-\ta.txt\n");
    EXPECT_EQ(info.err,
              "tolvane-convert: fifo: Not a regular file\n"
              "tolvane-convert: dir: Not a regular file\n");
}

// A file-size limit below the file's size is a full disk, alone, in a batch and in place: the
// run ends by itself with the message, every file and ".bak" as they were.
TEST(Convert, AFileSizeLimitIsADiskFullThatTouchesNothing) {
    std::string text;
    while (text.size() < 100000) text += "a line of text\r\n";
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked);
        TempFolder folder;
        for (const char* name : {"a", "b"}) {
            WriteBytes(folder / name, text);
            WriteBytes(folder / (std::string(name) + ".bak"), "previous\n");
        }
        if (linked) {
            ASSERT_EQ(::link((folder / "a").c_str(), (folder / "link").c_str()), 0);
        }
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--unix", "a"}, {"--unix", "a", "b"}}) {
            const std::string out = RunInChild([&] {
                const rlimit limit{65536, 65536};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
                const Ran run = Convert(folder.path(), args);
                return std::to_string(run.status) + " " + std::to_string(run.signal) + " " +
                       run.err;
            });
            EXPECT_EQ(out.substr(0, 24), "1 0 tolvane-convert: a: ") << out;
            EXPECT_NE(out.find(": a: Disk full"), std::string::npos) << out;
            for (const char* name : {"a", "b"}) {
                EXPECT_EQ(ReadBytes(folder / name), text) << name;
                EXPECT_EQ(ReadBytes(folder / (std::string(name) + ".bak")), "previous\n") << name;
            }
        }
    }
}

// A folder that cannot be flushed once the file is renamed into it: the file is converted, but
// a power cut may still undo that, which a script must hear of by the exit status.
TEST(Convert, AFolderFlushThatFailsAfterTheRenameWarnsAndFails) {
    TempFolder folder;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--unix", "a"}, {"--unix", "a", "b"}}) {
        WriteBytes(folder / "a", "a\r\n");
        WriteBytes(folder / "b", "b\r\n");
        const std::string out = RunInChild([&] {
            ::setenv("LD_PRELOAD", FOLDER_FLUSH_FAULT, 1);
            const Ran run = Convert(folder.path(), args);
            return std::to_string(run.status) + " " + run.err;
        });
        EXPECT_EQ(out.substr(0, 2), "1 ") << out;
        EXPECT_NE(out.find("tolvane-convert: a: warning: \"" + folder.path() +
                           "/a\" is saved, but the change may not survive a power cut: its "
                           "folder could not be flushed (I/O error 5)"),
                  std::string::npos)
            << out;
        EXPECT_EQ(ReadBytes(folder / "a"), "a\n");
        EXPECT_EQ(ReadBytes(folder / "a.bak"), "a\r\n");
    }
}

TEST(Convert, UsageErrorsExitWithTwoAndTouchNothing) {
    const std::vector<std::vector<std::string>> usages = {
        {},
        {"a.txt"},
        {"--unix"},
        {"--pc", "--no-backup"},
        {"--unix", "--pc", "a.txt"},
        {"--info", "--unix", "a.txt"},
        {"--unix", "--frobnicate", "a.txt"},
        {"--unix", "-x", "a.txt"},
        {"--pc", "-", "a.txt", "-"},
        {"--configured"},
        {"--configured", "--unix", "a.txt"},
        {"--configured", "a.txt", "-"},  // standard input has no project
        {"--check", "a.txt"},
        {"--check", "--info", "a.txt"},
        {"--check", "--unix"},
        {"--unix", "-l", "a.txt"},  // the names of what --check lists
        {"--unix", "-0", "a.txt"},
        {"--unix", "-kx", "a.txt"},
        {"--unix", "-nk", "a.txt", "b.txt"},  // -n takes names: it ends a bundle
        {"--unix", "-r", "-n", "a.txt", "b.txt"},
    };
    TempFolder folder;
    WriteBytes(folder / "a.txt", "a\r\n");
    MakeOld(folder / "a.txt");
    for (const auto& args : usages) {
        std::string shown;
        for (const auto& arg : args) shown += " " + arg;
        SCOPED_TRACE("tolvane-convert" + shown);
        const Ran run = Convert(folder.path(), args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err.rfind("tolvane-convert: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.txt"});
    EXPECT_EQ(ModifiedAt(folder / "a.txt"), kOldTime);
}

TEST(Convert, StandardInputGoesToStandardOutputAndNothingIsWritten) {
    struct Stream {
        const char* mode;
        std::string input;
        std::string output;
    };
    const std::vector<Stream> streams = {
        {"--unix", "a\r\nb\rc", "a\nb\nc\n"},
        {"--unix", "", ""},
        {"--unix", "a\n", "a\n"},
        {"--pc", "a\nb\rc\r\n", "a\r\nb\r\nc\r\n"},
        {"--pc", "\x1a\xff\n", "\x1a\xff\r\n"},
        {"--unix", kLeMark + Le("a\r\nb"), kLeMark + Le("a\nb\n")},
        {"--pc", Be(kSentence), Be(PcOf(kSentence))},
        {"--unix", kLe32Mark, kLe32Mark},
        {"--unix", kLong.substr(1) + "\r\nz", kLong.substr(1) + "\nz\n"},
    };
    TempFolder folder;
    for (const auto& s : streams) {
        SCOPED_TRACE(std::string(s.mode) + " " + std::to_string(s.input.size()) + " bytes");
        const Ran run = Convert(folder.path(), {s.mode, "-"}, s.input);
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out == s.output) << run.out.size() << " bytes out";
        EXPECT_EQ(run.err, "");
    }
    EXPECT_TRUE(folder.Names().empty());

    const Ran info = Convert(folder.path(), {"--info"}, "a\r\nb\nc\r");
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out, "1\t1\t1\tpc\tmixed\tutf-8\t-\t-\n");

    // Binary input is refused before anything is written, unless forced.
    const std::string binary("x\0y\r\n", 5);
    const Ran refused = Convert(folder.path(), {"--unix", "-"}, binary);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "tolvane-convert: -: binary file skipped (use --force)\n");
    const Ran forced = Convert(folder.path(), {"--unix", "--force", "-"}, binary);
    EXPECT_EQ(forced.status, 0);
    EXPECT_EQ(forced.out, std::string("x\0y\n", 4));
    const Ran wide_info = Convert(folder.path(), {"--info"}, kLeMark + Le("a\r\nb\r\n"));
    EXPECT_EQ(wide_info.out, "2\t0\t0\tpc\tuniform\tutf-16le\t-\t-\n");
}

// "tolvane-convert --unix *" where earlier backups lie, and one file under several names: done
// as one after the other would do them, so no backup is made of a half-converted file and
// none is lost.
TEST(Convert, FilesThatOverlapAreDoneInArgumentOrder) {
    TempFolder folder;
    std::vector<std::string> args{"--unix"};
    for (int i = 0; i < 50; ++i) {
        const std::string name = "f" + std::to_string(i);
        WriteBytes(folder / name, "new\r\n");
        WriteBytes(folder / (name + ".bak"), "old\r\n");
        ASSERT_EQ(::symlink(name.c_str(), (folder / ("link" + name)).c_str()), 0);
        for (const auto& arg : {name, name + ".bak", "link" + name, "./" + name}) {
            args.push_back(arg);
        }
    }
    const Ran run = Convert(folder.path(), args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    for (int i = 0; i < 50; ++i) {
        const std::string name = folder / ("f" + std::to_string(i));
        EXPECT_EQ(ReadBytes(name), "new\n") << name;
        EXPECT_EQ(ReadBytes(name + ".bak"), "new\n") << name;
        EXPECT_EQ(ReadBytes(name + ".bak.bak"), "new\r\n") << name;
    }
    EXPECT_EQ(folder.Names().size(), 50u * 4);
}

// Ctrl-C in a long run: the files under way are finished, no later one is started, nothing is
// left half-done or lying about, and the program then ends by the signal as a shell expects.
TEST(Convert, InterruptedRunLeavesEveryFileWholeAndNoTemporaryFiles) {
    TempFolder folder;
    std::vector<std::string> args{"--unix"};
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "f" + std::to_string(i);
        WriteBytes(folder / name, "a\r\nb\r\n");
        args.push_back(name);
    }
    // Once the first file is done, the program is surely past setting up its signal handling.
    const Ran run = Convert(folder.path(), args, "", [&] { return Exists(folder / "f0.bak"); });
    if (run.status == 0) GTEST_SKIP() << "all 3000 files were done before the interrupt";
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_NE(run.err.find(" files not started\n"), std::string::npos) << run.err;
    int converted = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = folder / ("f" + std::to_string(i));
        if (Exists(name + ".bak")) {
            ++converted;
            EXPECT_EQ(ReadBytes(name), "a\nb\n") << name;
            EXPECT_EQ(ReadBytes(name + ".bak"), "a\r\nb\r\n") << name;
        } else {
            EXPECT_EQ(ReadBytes(name), "a\r\nb\r\n") << name;
        }
    }
    EXPECT_EQ(folder.Names().size(), 3000u + converted) << "temporary files left behind";
}

// Names are the user's bytes: one that looks like an option after "--", and names that would
// break a line of --info or reach the terminal as control codes are shown quoted.
TEST(Convert, HostileNamesAreUsedAsGivenAndShownQuoted) {
    TempFolder folder;
    WriteBytes(folder / "--pc", "a\r\n");
    WriteBytes(folder / "tab\there", "a\n");
    WriteBytes(folder / "line\nbreak", "a\r\n");
    const Ran run =
        Convert(folder.path(), {"--info", "--", "--pc", "tab\there", "line\nbreak", "\x1b[2Jgone"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "1\t0\t0\tpc\tuniform\tutf-8\t-\t--pc\n"
              "0\t1\t0\tunix\tuniform\tutf-8\t-\t\"tab\\there\"\n"
              "1\t0\t0\tpc\tuniform\tutf-8\t-\t\"line\\nbreak\"\n");
    EXPECT_EQ(run.err, "tolvane-convert: \"\\033[2Jgone\": File not found\n");

    EXPECT_EQ(Convert(folder.path(), {"--unix", "--", "--pc"}).status, 0);
    EXPECT_EQ(ReadBytes(folder / "--pc"), "a\n");
}

std::uint32_t ModeOf(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The ".bak" is the old file itself, one file alone and many in a batch alike: its bytes, inode,
// time and mode; an earlier ".bak" is replaced, and no other name is left.
TEST(Convert, TheBackupIsTheOldFileItself) {
    for (const int files : {1, 3}) {
        SCOPED_TRACE(files);
        TempFolder folder;
        std::vector<std::string> args{"--unix"};
        std::vector<ino_t> inodes;
        std::vector<std::string> names;
        for (int i = 0; i < files; ++i) {
            const std::string name = "f" + std::to_string(i);
            WriteBytes(folder / name, "a\r\n");
            ASSERT_EQ(::chmod((folder / name).c_str(), 0640), 0);
            MakeOld(folder / name);
            if (i % 2 == 0) WriteBytes(folder / (name + ".bak"), "earlier\n");
            struct stat st {};
            ASSERT_EQ(::stat((folder / name).c_str(), &st), 0);
            inodes.push_back(st.st_ino);
            args.push_back(name);
            names.push_back(name);
            names.push_back(name + ".bak");
        }
        ASSERT_EQ(Convert(folder.path(), args).status, 0);
        EXPECT_EQ(folder.Names(), names);
        for (int i = 0; i < files; ++i) {
            const std::string name = folder / ("f" + std::to_string(i));
            struct stat bak {};
            ASSERT_EQ(::stat((name + ".bak").c_str(), &bak), 0);
            EXPECT_EQ(ReadBytes(name), "a\n");
            EXPECT_EQ(ReadBytes(name + ".bak"), "a\r\n");
            EXPECT_EQ(bak.st_ino, inodes[i]);
            EXPECT_EQ(bak.st_nlink, 1u);
            EXPECT_EQ(ModifiedAt(name + ".bak"), kOldTime);
            EXPECT_EQ(ModeOf(name + ".bak"), 0640u);
            EXPECT_EQ(ModeOf(name), 0640u);
        }
    }
}

// Through a link in the same folder the ".bak" is named after the link and is the file linked to;
// a link named as its own file's ".bak" leaves no room for one: refused, the bytes where they were.
TEST(Convert, ALinkGetsItsBackupAndALinkToItsOwnBackupNameIsRefused) {
    TempFolder folder;
    WriteBytes(folder / "g", "a\r\n");
    ASSERT_EQ(::symlink("g", (folder / "f").c_str()), 0);
    WriteBytes(folder / "h.bak", "h\r\n");
    ASSERT_EQ(::symlink("h.bak", (folder / "h").c_str()), 0);
    struct stat g {};
    ASSERT_EQ(::stat((folder / "g").c_str(), &g), 0);
    const Ran run = Convert(folder.path(), {"--unix", "f", "h"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadBytes(folder / "f"), "a\n");
    EXPECT_EQ(ReadBytes(folder / "f.bak"), "a\r\n");
    struct stat bak {};
    ASSERT_EQ(::stat((folder / "f.bak").c_str(), &bak), 0);
    EXPECT_EQ(bak.st_ino, g.st_ino);
    EXPECT_EQ(ReadBytes(folder / "h.bak"), "h\r\n");
    EXPECT_NE(run.err.find("h: "), std::string::npos) << run.err;
    for (const std::string& name : folder.Names())
        EXPECT_NE(name[0], '.') << "a hidden name is left: " << name;
}

// -k: one file alone and many in a batch take different paths to the disk; both keep the time.
TEST(Convert, KeepDateKeepsTheModificationTimeOfTheFileAndOfItsBackup) {
    for (const int files : {1, 3}) {
        SCOPED_TRACE(files);
        TempFolder folder;
        std::vector<std::string> args{"--unix", "-k"};
        for (int i = 0; i < files; ++i) {
            const std::string name = "k" + std::to_string(i);
            WriteBytes(folder / name, "a\r\n");
            MakeOld(folder / name);
            args.push_back(name);
        }
        WriteBytes(folder / "plain", "a\r\n");
        MakeOld(folder / "plain");
        ASSERT_EQ(Convert(folder.path(), args).status, 0);
        ASSERT_EQ(Convert(folder.path(), {"--unix", "plain"}).status, 0);
        for (int i = 0; i < files; ++i) {
            const std::string name = folder / ("k" + std::to_string(i));
            EXPECT_EQ(ReadBytes(name), "a\n");
            EXPECT_EQ(ModifiedAt(name), kOldTime);
            EXPECT_EQ(ModifiedAt(name + ".bak"), kOldTime);
        }
        EXPECT_NE(ModifiedAt(folder / "plain"), kOldTime) << "without -k the time is the save's";
    }
    // A file with a second name is written in place, and keeps its time as well.
    TempFolder folder;
    WriteBytes(folder / "linked", "a\r\n");
    ASSERT_EQ(::link((folder / "linked").c_str(), (folder / "other").c_str()), 0);
    MakeOld(folder / "linked");
    ASSERT_EQ(Convert(folder.path(), {"--unix", "-k", "linked"}).status, 0);
    EXPECT_EQ(ReadBytes(folder / "other"), "a\n");
    EXPECT_EQ(ModifiedAt(folder / "linked"), kOldTime);
    EXPECT_EQ(ModifiedAt(folder / "linked.bak"), kOldTime);
}

struct NewFileCase {
    const char* name;
    std::function<void(const TempFolder&)> make;  // in.txt is there already: "a\r\nb\r\n", 0640
    std::vector<std::string> args;                // after --unix
    int status;
    // What is left: file name -> bytes ("<missing>" for none).
    std::vector<std::pair<std::string, std::string>> left;
    const char* err;  // a part of standard error; "" for none at all
};

void PrintTo(const NewFileCase& c, std::ostream* out) {
    *out << c.name;
}

class NewFileTable : public ::testing::TestWithParam<NewFileCase> {};

TEST_P(NewFileTable, OutGetsTheTextOfInAndInIsLeftAlone) {
    const NewFileCase& c = GetParam();
    TempFolder folder;
    WriteBytes(folder / "in.txt", "a\r\nb\r\n");
    ASSERT_EQ(::chmod((folder / "in.txt").c_str(), 0640), 0);
    MakeOld(folder / "in.txt");
    c.make(folder);
    std::vector<std::string> args{"--unix"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Ran run = Convert(folder.path(), args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (std::string(c.err).empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    for (const auto& [name, bytes] : c.left) EXPECT_EQ(ReadBytes(folder / name), bytes) << name;
    for (const std::string& name : folder.Names()) {
        EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
    }
}

const std::string kIn = "a\r\nb\r\n", kOut = "a\nb\n";
void Nothing(const TempFolder&) {}

INSTANTIATE_TEST_SUITE_P(
    Table, NewFileTable,
    ::testing::Values(
        NewFileCase{"NewOut",
                    Nothing,
                    {"-n", "in.txt", "out.txt"},
                    0,
                    {{"in.txt", kIn},
                     {"out.txt", kOut},
                     {"out.txt.bak", "<missing>"},
                     {"in.txt.bak", "<missing>"}},
                    ""},
        NewFileCase{"ExistingOutIsBackedUp",
                    [](const TempFolder& f) { WriteBytes(f / "out.txt", "theirs\n"); },
                    {"--new-file", "in.txt", "out.txt"},
                    0,
                    {{"in.txt", kIn}, {"out.txt", kOut}, {"out.txt.bak", "theirs\n"}},
                    ""},
        NewFileCase{"NoBackup",
                    [](const TempFolder& f) { WriteBytes(f / "out.txt", "theirs\n"); },
                    {"--no-backup", "-n", "in.txt", "out.txt"},
                    0,
                    {{"out.txt", kOut}, {"out.txt.bak", "<missing>"}},
                    ""},
        // OUT gets the text even where IN is in the format already.
        NewFileCase{"InAlreadyInTheFormat",
                    [](const TempFolder& f) { WriteBytes(f / "unix.txt", "u\n"); },
                    {"-n", "unix.txt", "out.txt"},
                    0,
                    {{"unix.txt", "u\n"}, {"out.txt", "u\n"}},
                    ""},
        NewFileCase{"PairsAndPlainFilesMixed",
                    [](const TempFolder& f) {
                        WriteBytes(f / "plain.txt", "p\r\n");
                        WriteBytes(f / "in2.txt", "c\rd");
                    },
                    {"-n", "in.txt", "out.txt", "plain.txt", "-n", "in2.txt", "out2.txt"},
                    0,
                    {{"in.txt", kIn},
                     {"out.txt", kOut},
                     {"plain.txt", "p\n"},
                     {"plain.txt.bak", "p\r\n"},
                     {"in2.txt", "c\rd"},
                     {"out2.txt", "c\nd\n"}},
                    ""},
        NewFileCase{"OutAFifoIsRefused",
                    [](const TempFolder& f) { ASSERT_EQ(::mkfifo((f / "out").c_str(), 0644), 0); },
                    {"-n", "in.txt", "out"},
                    1,
                    {{"in.txt", kIn}, {"out.bak", "<missing>"}},
                    "is not a regular file"},
        NewFileCase{"OutAFolderIsRefused",
                    [](const TempFolder& f) { ASSERT_EQ(::mkdir((f / "out").c_str(), 0755), 0); },
                    {"-n", "in.txt", "out"},
                    1,
                    {{"in.txt", kIn}, {"out.bak", "<missing>"}},
                    "is not a regular file"},
        NewFileCase{"OutInAMissingFolder",
                    Nothing,
                    {"-n", "in.txt", "no/out"},
                    1,
                    {{"in.txt", kIn}},
                    "could not be written"},
        // A link stays a link: the file it points to gets the text, the ".bak" is the link's.
        NewFileCase{"OutALinkStaysALink",
                    [](const TempFolder& f) {
                        WriteBytes(f / "real.txt", "theirs\n");
                        ASSERT_EQ(::symlink("real.txt", (f / "out").c_str()), 0);
                    },
                    {"-n", "in.txt", "out"},
                    0,
                    {{"in.txt", kIn}, {"real.txt", kOut}, {"out.bak", "theirs\n"}},
                    ""},
        // OUT is IN itself: converted in place, as a plain FILE, its ".bak" under OUT's name.
        NewFileCase{
            "OutIsInThroughALink",
            [](const TempFolder& f) { ASSERT_EQ(::symlink("in.txt", (f / "same").c_str()), 0); },
            {"-n", "in.txt", "same"},
            0,
            {{"in.txt", kOut}, {"same.bak", kIn}},
            ""},
        NewFileCase{"BinaryInIsSkipped",
                    [](const TempFolder& f) { WriteBytes(f / "bin", std::string("a\0\r\n", 4)); },
                    {"-n", "bin", "out"},
                    1,
                    {{"out", "<missing>"}},
                    "binary file skipped"},
        NewFileCase{
            "UsageMissingOut", Nothing, {"-n", "in.txt"}, 2, {{"in.txt", kIn}}, "needs two names"},
        NewFileCase{"UsageStandardInput",
                    Nothing,
                    {"-n", "-", "out"},
                    2,
                    {{"out", "<missing>"}},
                    "not '-'"}),
    [](const ::testing::TestParamInfo<NewFileCase>& info) { return std::string(info.param.name); });

TEST(Convert, NewFileTakesTheModeAndWithKeepDateTheTimeOfIn) {
    TempFolder folder;
    WriteBytes(folder / "in.txt", "a\r\n");
    ASSERT_EQ(::chmod((folder / "in.txt").c_str(), 0751), 0);
    MakeOld(folder / "in.txt");
    WriteBytes(folder / "old.txt", "theirs\n");
    ASSERT_EQ(::chmod((folder / "old.txt").c_str(), 0600), 0);
    const Ran run = Convert(folder.path(),
                            {"--pc", "-k", "-n", "in.txt", "new.txt", "-n", "in.txt", "old.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* out : {"new.txt", "old.txt"}) {
        EXPECT_EQ(ReadBytes(folder / out), "a\r\n") << out;
        EXPECT_EQ(ModeOf(folder / out), 0751u) << out;
        EXPECT_EQ(ModifiedAt(folder / out), kOldTime) << out;
    }
    EXPECT_EQ(ModeOf(folder / "old.txt.bak"), 0600u);
    EXPECT_EQ(ModifiedAt(folder / "in.txt"), kOldTime);
    EXPECT_EQ(Convert(folder.path(), {"--info", "-n", "in.txt", "x"}).status, 2);
}

// The text goes to the new file as it is read, so a binary byte far into a file is found only
// after much of it was written: the file and its folder are left exactly as they were.
TEST(Convert, ABinaryByteLateInALargeFileLeavesItUntouched) {
    TempFolder folder;
    std::string text;
    while (text.size() < (5u << 20)) text += "a line of text\r\n";
    const std::string binary = text + std::string("\0\r\n", 3);
    WriteBytes(folder / "late", binary);
    WriteBytes(folder / "late.bak", "earlier backup");
    MakeOld(folder / "late");
    const Ran run = Convert(folder.path(), {"--unix", "late"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("binary file skipped"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(folder / "late"), binary);
    EXPECT_EQ(ModifiedAt(folder / "late"), kOldTime);
    EXPECT_EQ(ReadBytes(folder / "late.bak"), "earlier backup");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"late", "late.bak"}));

    EXPECT_EQ(Convert(folder.path(), {"--unix", "--force", "late"}).status, 0);
    std::string unix_text;
    for (const char c : binary)
        if (c != '\r') unix_text += c;
    EXPECT_EQ(ReadBytes(folder / "late"), unix_text);
    EXPECT_EQ(ReadBytes(folder / "late.bak"), binary);
}

// Many files under a low limit of open files: groups shrink to fit, and every file is done.
TEST(Convert, ManyFilesUnderALowDescriptorLimitAreAllDone) {
    TempFolder folder;
    std::vector<std::string> args{"--unix"};
    for (int i = 0; i < 300; ++i) {
        const std::string name = "f" + std::to_string(i);
        WriteBytes(folder / name, "a\r\n");
        args.push_back(name);
    }
    for (const rlim_t limit : {rlim_t{24}, rlim_t{200}}) {
        SCOPED_TRACE(limit);
        const std::string out = RunInChild([&] {
            const rlimit low{limit, limit};
            if (::setrlimit(RLIMIT_NOFILE, &low) != 0) return std::string("setrlimit failed");
            const Ran run = Convert(folder.path(), args);
            return std::to_string(run.status) + " " + run.err;
        });
        EXPECT_EQ(out, "0 ");
        for (int i = 0; i < 300; ++i) {
            EXPECT_EQ(ReadBytes(folder / ("f" + std::to_string(i))), "a\n") << i;
        }
    }
}

// Runs tolvane-convert with `args` in `folder` while a watcher waits there for the first opening
// of the file `moment` and then does act(pid of the converter). Returns the converter's wait
// status; its standard error goes to `err` when given.
int ConvertWatched(const std::string& folder, const std::vector<std::string>& args,
                   const std::string& moment, const std::function<void(pid_t)>& act,
                   std::string* err = nullptr) {
    const std::string err_name = folder + "/../" + BaseOf(folder) + ".watched-stderr";
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t converter = ::fork();
    if (converter == 0) {
        char c;
        (void)!::read(ready[0], &c, 1);  // once the watcher watches
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(::open("/dev/null", O_WRONLY), 1);
        ::dup2(::open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        std::vector<char*> argv{const_cast<char*>(TOLVANE_CONVERT)};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(TOLVANE_CONVERT, argv.data());
        ::_exit(127);
    }
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        ::alarm(30);
        WatchThenAct(folder, moment, IN_OPEN, 1, ready[1], [&] { act(converter); });
    }
    ::close(ready[0]), ::close(ready[1]);
    int status = 0;
    ::waitpid(converter, &status, 0);
    int watched = 0;
    ::waitpid(watcher, &watched, 0);
    if (err != nullptr) *err = ReadBytes(err_name);
    ::unlink(err_name.c_str());
    return status;
}

// In a batch too the version read is the one replaced: another program's version renamed over
// the name while it is read is kept, and nothing is made of the old one.
TEST(Convert, AVersionRenamedOverDuringTheReadOfABatchIsKept) {
    TempFolder folder;
    std::string text;
    while (text.size() < (24u << 20)) text += "the quick brown fox jumps over the lazy dog\r\n";
    WriteBytes(folder / "victim", text);
    WriteBytes(folder / "other", "o\r\n");
    WriteBytes(folder / "theirs", "their version\n");
    std::string err;
    const std::string theirs = folder / "theirs", victim = folder / "victim";
    const int status = ConvertWatched(
        folder.path(), {"--unix", "victim", "other"}, "victim",
        [&](pid_t) { ::rename(theirs.c_str(), victim.c_str()); }, &err);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_EQ(err,
              "tolvane-convert: victim: changed by another program since it was read; left "
              "as it is\n");
    EXPECT_EQ(ReadBytes(folder / "victim"), "their version\n");
    EXPECT_EQ(ReadBytes(folder / "other"), "o\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"other", "other.bak", "victim"}));
}

// A batch killed outright (SIGKILL, no chance to clean up) by a watcher at a moment of its work:
// every file is whole, old or new, its ".bak" whole where it has one, and no temporary file is
// left. The moments: while the first group is read, and while the third is, the first in place.
TEST(Convert, ABatchKilledMidGroupLeavesEveryFileOldOrNewAndNoTemporaryFile) {
    constexpr int kFiles = 900;
    const std::string old_text = "first line\r\nsecond line\r\n",
                      new_text = "first line\nsecond line\n";
    for (const int kill_at : {100, 520}) {
        SCOPED_TRACE(kill_at);
        TempFolder folder;
        std::vector<std::string> args{"--unix"};
        char name[16];
        for (int i = 0; i < kFiles; ++i) {
            std::snprintf(name, sizeof name, "f%04d", i);
            WriteBytes(folder / name, old_text);
            args.push_back(name);
        }
        std::snprintf(name, sizeof name, "f%04d", kill_at);
        const std::string moment = name;
        const int status = ConvertWatched(folder.path(), args, moment,
                                          [](pid_t converter) { ::kill(converter, SIGKILL); });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the run ended before its moment: " << status;
        int converted = 0;
        for (int i = 0; i < kFiles; ++i) {
            std::snprintf(name, sizeof name, "f%04d", i);
            const std::string now = ReadBytes(folder / name);
            EXPECT_TRUE(now == old_text || now == new_text) << name << ": " << now;
            if (now == new_text) {
                ++converted;
                EXPECT_EQ(ReadBytes(folder / (std::string(name) + ".bak")), old_text) << name;
            }
        }
        if (kill_at == 520) {
            EXPECT_GT(converted, 0) << "no group was put in place";
        }
        for (const std::string& left : folder.Names()) {
            const bool ours = left.size() == 5 || (left.size() == 9 && left.substr(5) == ".bak");
            EXPECT_TRUE(ours) << "left behind: " << left;
        }
    }
}

// What killed saves left beside a file goes with its next conversion, alone or in a batch, and
// whether the file needed converting or not; a link of that name form stays, as does its target.
TEST(Convert, LeftoversOfKilledSavesGoWithTheNextConversion) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--unix", "a"}, {"--unix", "a", "b", "c"}}) {
        SCOPED_TRACE(args.size());
        TempFolder folder;
        WriteBytes(folder / "a", "a\r\n");
        WriteBytes(folder / "b", "b\r\n");
        WriteBytes(folder / "c", "c\n");
        for (const char* left :
             {".a.tolvane-00000000000000aa.tmp", ".a.bak.tolvane-0000000000000aab.tmp",
              ".b.tolvane-00000000000000bb.tmp", ".c.tolvane-00000000000000cc.tmp"})
            WriteBytes(folder / left, "left\n");
        ASSERT_EQ(::symlink("b", (folder / ".a.tolvane-000000000000001a.tmp").c_str()), 0);
        const Ran run = Convert(folder.path(), args);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> expected = {".a.tolvane-000000000000001a.tmp", "a", "a.bak"};
        if (args.size() == 2) {
            expected.insert(expected.begin() + 1, ".b.tolvane-00000000000000bb.tmp");
            expected.insert(expected.begin() + 2, ".c.tolvane-00000000000000cc.tmp");
            expected.insert(expected.end(), {"b", "c"});
        } else {
            expected.insert(expected.end(), {"b", "b.bak", "c"});
        }
        EXPECT_EQ(folder.Names(), expected);
        EXPECT_EQ(ReadBytes(folder / "b"), args.size() == 2 ? "b\r\n" : "b\n");
    }
}

TEST(Convert, HelpAndVersion) {
    TempFolder folder;
    const Ran version = Convert(folder.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("tolvane-convert ") + TOLVANE_VERSION + "\n");
    const Ran help = Convert(folder.path(), {"--unix", "-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(
        help.out.rfind("Usage: tolvane-convert --unix [FILE | -n IN OUT | -r FOLDER]...\n", 0), 0u)
        << help.out;
    for (const char* option : {"--check", "--verbose", "--configured", "--keep-date", "--new-file",
                               "--recursive", "--names-only", "--null"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    EXPECT_TRUE(folder.Names().empty());
}

// --configured: the same conversion as --unix and --pc, each file to its project's format; a
// file its project asks nothing of is left alone, and that is no failure.
TEST(Convert, ConfiguredConvertsEachFileToItsProjectsFormat) {
    TempFolder folder;
    ASSERT_EQ(::mkdir((folder / "ec").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder / "plain").c_str(), 0755), 0);
    WriteBytes(folder / "ec/.editorconfig",
               "root = true\n[*]\nend_of_line = lf\n[*.bat]\nend_of_line = crlf\n"
               "[*.mac]\nend_of_line = cr\n");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"ec/a.txt", "a\r\nb\r\n"}, {"ec/b.bat", "a\nb\n"},      {"ec/c.mac", "a\nb\r\n"},
        {"ec/d.txt", "a\nb\n"},     {"plain/p.txt", "a\r\nb\n"},
    };
    std::vector<std::string> args{"--configured"};
    for (const auto& [name, bytes] : files) {
        WriteBytes(folder / name, bytes);
        MakeOld(folder / name);
        args.push_back(name);
    }
    std::vector<std::string> info_args = args;
    info_args[0] = "--info";
    const Ran before = Convert(folder.path(), info_args);
    EXPECT_EQ(before.status, 0) << before.err;
    EXPECT_EQ(before.out,
              "2\t0\t0\tpc\tuniform\tutf-8\tlf\tec/a.txt\n"
              "0\t2\t0\tunix\tuniform\tutf-8\tcrlf\tec/b.bat\n"
              "1\t1\t0\tpc\tmixed\tutf-8\t-\tec/c.mac\n"
              "0\t2\t0\tunix\tuniform\tutf-8\tlf\tec/d.txt\n"
              "1\t1\t0\tpc\tmixed\tutf-8\t-\tplain/p.txt\n");

    const Ran run = Convert(folder.path(), args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(ReadBytes(folder / "ec/a.txt"), "a\nb\n");
    EXPECT_EQ(ReadBytes(folder / "ec/a.txt.bak"), "a\r\nb\r\n");
    EXPECT_EQ(ReadBytes(folder / "ec/b.bat"), "a\r\nb\r\n");
    // Left alone: not supported, already in the format, not covered.
    for (const char* name : {"ec/c.mac", "ec/d.txt", "plain/p.txt"}) {
        EXPECT_EQ(ModifiedAt(folder / name), kOldTime) << name;
        EXPECT_FALSE(Exists(folder / name + ".bak")) << name;
    }
    EXPECT_EQ(folder.NamesOf(folder / "plain"), std::vector<std::string>{"p.txt"});
}

TEST(Convert, ConfiguredFollowsGitAndLeavesTextlessFilesAlone) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    TempFolder folder;
    MakeGitWorkTree(folder.path(),
                    "*.ps1 eol=crlf\n*.sh eol=lf\n*.dat -text eol=crlf\n*.bin binary\n");
    // Hostile as well: the repository names a file-system monitor, which must not run.
    const std::string marker = folder / "ran";
    WriteBytes(folder / "hook", "#!/bin/sh\ntouch '" + marker + "'\n");
    ASSERT_EQ(::chmod((folder / "hook").c_str(), 0755), 0);
    Git(folder.path(), {"config", "core.fsmonitor", folder / "hook"});
    for (const char* name : {"-a.ps1", "b c.sh", "d.dat", "e.bin", "f.txt"}) {
        WriteBytes(folder / name, "x\ny\r\n");
        MakeOld(folder / name);
    }
    const Ran run = Convert(folder.path(),
                            {"--configured", "--", "-a.ps1", "b c.sh", "d.dat", "e.bin", "f.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadBytes(folder / "-a.ps1"), "x\r\ny\r\n");
    EXPECT_EQ(ReadBytes(folder / "b c.sh"), "x\ny\n");
    for (const char* name : {"d.dat", "e.bin", "f.txt"}) {
        EXPECT_EQ(ModifiedAt(folder / name), kOldTime) << name;
    }
    EXPECT_FALSE(Exists(marker));
}

// A check reads small files while git is asked and waits for git's answer before reading a large
// one; both get the same verdicts, in the order of the names.
TEST(Convert, ACheckTellsLargeFilesAsSmallOnes) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    TempFolder folder;
    MakeGitWorkTree(folder.path(), "*.txt eol=lf\n*.dat -text\n");
    std::vector<std::string> args{"--check", "--configured", "-v"};
    for (const std::size_t lines : {std::size_t{2}, std::size_t{400000}}) {
        const std::string size = lines == 2 ? "small" : "large";
        std::string crlf, lf;
        for (std::size_t i = 0; i < lines; ++i) crlf += "line\r\n", lf += "line\n";
        WriteBytes(folder / (size + "-crlf.txt"), crlf);
        WriteBytes(folder / (size + "-lf.txt"), lf);
        WriteBytes(folder / (size + ".dat"), crlf);
        WriteBytes(folder / (size + "-nul.txt"), std::string(1, '\0') + crlf);
        for (const char* name : {"-crlf.txt", "-lf.txt", ".dat", "-nul.txt"})
            args.push_back(size + name);
    }
    const Ran run = Convert(folder.path(), args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out,
              "small-crlf.txt: CR LF line breaks (want LF)\n"
              "large-crlf.txt: CR LF line breaks (want LF)\n");
    std::string told;
    for (const char* size : {"small", "large"}) {
        told += std::string("tolvane-convert: ") + size + "-lf.txt: already LF\n" +
                "tolvane-convert: " + size + ".dat: left alone: git marks it -text\n" +
                "tolvane-convert: " + size + "-nul.txt: left alone: binary\n";
    }
    EXPECT_EQ(run.err, told);
}

// A file left alone must still be one: a name that cannot be read fails as under --unix.
TEST(Convert, ConfiguredStillFailsOnWhatCannotBeRead) {
    TempFolder folder;
    SpecialFiles special(folder);
    WriteBytes(folder / "a.txt", "a\r\n");
    const Ran run = Convert(folder.path(), {"--configured", "missing.txt", "fifo", "a.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("tolvane-convert: missing.txt: File not found"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("tolvane-convert: fifo: Not a regular file"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("a.txt"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "a\r\n");
}

// git with the settings of no user: no autocrlf, LF in the work tree where no eol is asked for.
void PlainGit(const std::string& folder, std::vector<std::string> args) {
    args.insert(args.begin(), {"-c", "core.autocrlf=false", "-c", "core.eol=lf"});
    Git(folder, args);
}

void MakeFiles(const std::string& folder,
               const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [name, bytes] : files) {
        for (std::size_t slash = name.find('/'); slash != std::string::npos;
             slash = name.find('/', slash + 1))
            ::mkdir((folder + "/" + name.substr(0, slash)).c_str(), 0755);
        WriteBytes(folder + "/" + name, bytes);
    }
}

// Under --configured every file ends as git itself would have it in the work tree, added and
// checked out again: the eol attribute, text=auto leaving alone what git's own test calls binary
// (a lone CR, a NUL, too many control bytes), -text and binary files untouched, the end of the
// file kept as it is. --check lists exactly the files git would change.
TEST(ConvertProject, ConfiguredGivesEveryFileWhatGitGivesIt) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    const std::string gitattributes =
        "*.lf text eol=lf\n*.crlf text eol=crlf\n*.auto text=auto eol=lf\n"
        "*.autocrlf text=auto eol=crlf\n*.dat -text\n*.bin binary\n*.odd -text eol=lf\n";
    const std::vector<std::pair<std::string, std::string>> files = {
        {".gitattributes", gitattributes},
        {".gitignore", "ignored.*\n"},
        {"a.lf", "a\r\nb\r\n"},
        {"no_end.lf", "a\r\nb"},
        {"empty.lf", ""},
        {"a.crlf", "a\nb\n"},
        {"mixed.crlf", "a\nb\r\nc"},
        {"sub/deeper/text.auto", "a\r\nb\r\n"},
        {"lone_cr.auto", "a\r\nb\rc\r\n"},
        {"cr_at_end.auto", "a\r\nb\r"},
        {"controls.auto", "a\v\v\r\n"},
        {"few_controls.auto", std::string(200, 'x') + "\v\r\n"},
        {"ctrl_z_at_end.auto", "a\r\nb\x1a"},
        {"utf16.auto", kLeMark + Le("a\r\nb\r\n")},
        {"text.autocrlf", "a\nb\n"},
        {"d.dat", "a\r\nb\n"},
        {"e.bin", "a\r\n"},
        {"f.odd", "a\r\n"},
        {"ignored.lf", "a\r\n"},
    };
    TempFolder ours, theirs;
    for (const TempFolder* tree : {&ours, &theirs}) {
        PlainGit(tree->path(), {"init", "-q"});
        MakeFiles(tree->path(), files);
    }
    // Git's own answer: what it stores, written back to the work tree.
    PlainGit(theirs.path(), {"add", "-A"});
    for (const auto& [name, bytes] : files) {
        if (name.rfind("ignored.", 0) != 0) ::unlink((theirs / name).c_str());
    }
    PlainGit(theirs.path(), {"checkout", "--", "."});

    std::vector<std::string> changed;
    for (const auto& [name, bytes] : files) {
        if (ReadBytes(theirs / name) != bytes) changed.push_back("./" + name + "\n");
    }
    std::sort(changed.begin(), changed.end());
    std::string listed;
    for (const std::string& line : changed) listed += line;
    EXPECT_NE(listed, "");
    const Ran check = Convert(ours.path(), {"--check", "--configured", "-l", "-r", "."});
    EXPECT_EQ(check.status, 1) << check.err;
    EXPECT_EQ(check.out, listed);
    EXPECT_EQ(check.err, "");

    const Ran run = Convert(ours.path(), {"--configured", "--no-backup", "-r", "."});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const auto& [name, bytes] : files) {
        EXPECT_EQ(ReadBytes(ours / name), ReadBytes(theirs / name)) << name;
    }
    const Ran again = Convert(ours.path(), {"--check", "--configured", "-r", "."});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
}

// An .editorconfig [*] reaches no image, no file git marks -text or binary, and no empty file;
// insert_final_newline decides the end: true gives one line break of the kind asked for, false
// and none keep the end as it is.
TEST(ConvertProject, ConfiguredEndsFilesAsInsertFinalNewlineSaysAndLeavesWhatIsNoTextAlone) {
    const bool git = GitInstalled();
    TempFolder folder;
    if (git) PlainGit(folder.path(), {"init", "-q"});
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    MakeFiles(folder.path(),
              {
                  {".editorconfig",
                   "root = true\n[*]\nend_of_line = lf\n[*.yes]\ninsert_final_newline = true\n"
                   "[*.no]\ninsert_final_newline = false\n"
                   "[pc/*]\nend_of_line = crlf\ninsert_final_newline = true\n"},
                  {".gitattributes", "*.dat -text\n*.bin binary\n"},
                  {"image.png", png},
                  {"d.dat", "a\r\nb\r\n"},
                  {"e.bin", "a\r\nb\r\n"},
                  {"empty.yes", ""},
                  {"a.yes", "a\r\nb"},
                  {"b.yes", "a\nb\n\n"},
                  {"c.no", "a\r\nb"},
                  {"d.no", "a\nb\n"},
                  {"unset.txt", "a\nb"},
                  {"pc/a.txt", "a\nb"},
                  {"pc/b.txt", "a\r\nb\r\n"},
              });
    std::vector<std::string> names = {"a.yes",    "b.yes",    "c.no",      "d.no",     "unset.txt",
                                      "pc/a.txt", "pc/b.txt", "empty.yes", "image.png"};
    if (git) names.insert(names.end(), {"d.dat", "e.bin"});
    std::vector<std::string> check{"--check", "--configured", "-v", "--"};
    check.insert(check.end(), names.begin(), names.end());
    const Ran checked = Convert(folder.path(), check);
    EXPECT_EQ(checked.status, 1);
    EXPECT_EQ(checked.out,
              "a.yes: CR LF line breaks (want LF)\n"
              "c.no: CR LF line breaks (want LF)\n"
              "pc/a.txt: LF line breaks (want CR LF)\n");
    EXPECT_NE(checked.err.find("tolvane-convert: image.png: left alone: binary\n"),
              std::string::npos)
        << checked.err;
    if (git) {
        EXPECT_NE(checked.err.find("d.dat: left alone: git marks it -text\n"), std::string::npos);
        EXPECT_NE(checked.err.find("e.bin: left alone: git marks it binary\n"), std::string::npos);
    }
    std::vector<std::string> convert{"--configured", "--no-backup", "--"};
    convert.insert(convert.end(), names.begin(), names.end());
    const Ran run = Convert(folder.path(), convert);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::vector<std::pair<std::string, std::string>> after = {
        {"a.yes", "a\nb\n"},        {"b.yes", "a\nb\n\n"},   {"c.no", "a\nb"},
        {"d.no", "a\nb\n"},         {"unset.txt", "a\nb"},   {"pc/a.txt", "a\r\nb\r\n"},
        {"pc/b.txt", "a\r\nb\r\n"}, {"empty.yes", ""},       {"image.png", png},
        {"d.dat", "a\r\nb\r\n"},    {"e.bin", "a\r\nb\r\n"},
    };
    for (const auto& [name, bytes] : after) EXPECT_EQ(ReadBytes(folder / name), bytes) << name;
    // Every file now as its project asks: the CI step passes.
    check.erase(check.begin() + 2);
    const Ran clean = Convert(folder.path(), check);
    EXPECT_EQ(clean.status, 0) << clean.out << clean.err;
    EXPECT_EQ(clean.out + clean.err, "");
}

// A broken .editorconfig fails each file it covers and touches none; -n asks OUT's project.
TEST(ConvertProject, ABrokenEditorConfigFailsItsFilesAndNewFilesFollowTheirOwnProject) {
    TempFolder folder;
    MakeFiles(folder.path(), {
                                 {"bad/.editorconfig", "[*]\nend_of_line = lf\n[*\n"},
                                 {"bad/a.txt", "a\r\n"},
                                 {"pc/.editorconfig", "root = true\n[*]\nend_of_line = crlf\n"},
                                 {"in.txt", "x\ny\n"},
                             });
    const Ran bad = Convert(folder.path(), {"--configured", "bad/a.txt"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "tolvane-convert: bad/a.txt: .editorconfig line 3 cannot be read (" +
                           folder / "bad/.editorconfig)\n");
    EXPECT_EQ(ReadBytes(folder / "bad/a.txt"), "a\r\n");
    EXPECT_EQ(Convert(folder.path(), {"--check", "--configured", "bad/a.txt"}).status, 1);

    const Ran made = Convert(folder.path(), {"--configured", "-v", "-n", "in.txt", "pc/out.txt"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "tolvane-convert: pc/out.txt: converted to CR LF\n");
    EXPECT_EQ(ReadBytes(folder / "pc/out.txt"), "x\r\ny\r\n");
    EXPECT_EQ(ReadBytes(folder / "in.txt"), "x\ny\n");
}

// A CI step over a checkout git does not trust (another user's, as a container may see it) fails
// naming the file: git cannot say that it marks the file -text, so [*] does not decide. -r takes
// no file there, as git lists none: walking it all would take what .gitignore leaves out.
TEST(ConvertProject, ACheckoutGitDoesNotTrustFailsTheCheckAndIsNotTouched) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the repository to another user";
    TempFolder folder;
    PlainGit(folder.path(), {"init", "-q"});
    MakeFiles(folder.path(), {
                                 {".editorconfig", "root = true\n[*]\nend_of_line = lf\n"},
                                 {".gitattributes", "*.txt -text\n"},
                                 {".gitignore", "build/\n"},
                                 {"a.txt", "a\r\n"},
                                 {"build/out.log", "o\r\n"},
                             });
    for (const char* name : {"", "/.git", "/.git/config"}) {
        ASSERT_EQ(::chown((folder.path() + name).c_str(), 65534, 65534), 0) << name;
    }
    const std::string out = RunInChild([&] {
        ::setenv("HOME", folder.path().c_str(), 1);  // no safe.directory of the user's
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        const Ran check = Convert(folder.path(), {"--check", "--configured", "a.txt"});
        const Ran run = Convert(folder.path(), {"--configured", "a.txt"});
        const Ran walk = Convert(folder.path(), {"--unix", "-r", "."});
        return std::to_string(check.status) + " " + check.out + check.err +
               std::to_string(run.status) + " " + run.err + std::to_string(walk.status) + " " +
               walk.err;
    });
    const std::string refused =
        "git does not trust the work tree " + folder.path() + ", another user's (safe.directory)\n";
    EXPECT_EQ(out, "1 tolvane-convert: a.txt: " + refused + "1 tolvane-convert: a.txt: " + refused +
                       "1 tolvane-convert: .: " + refused);
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "a\r\n");
    EXPECT_EQ(ReadBytes(folder / "build/out.log"), "o\r\n");
    EXPECT_FALSE(Exists(folder / "a.txt.bak"));
}

// What the command line offers a maintainer: bundled short options as getopt has them, names
// alone or NUL-ended for xargs -0, and -r, which outside a work tree takes every regular file
// below a folder but nothing in .git, no link and nothing behind one.
TEST(ConvertCommandLine, BundlesNamesAndFolders) {
    TempFolder folder, elsewhere;
    MakeFiles(folder.path(), {
                                 {"tree/a.txt", "a\r\n"},
                                 {"tree/.hidden", "h\r\n"},
                                 {"tree/sub/new\nline.txt", "n\r\n"},
                                 {"tree/sub/ok.txt", "ok\n"},
                                 {"tree/.git/config", "c\r\n"},
                                 {"tree/-dash.txt", "d\r\n"},
                             });
    WriteBytes(elsewhere / "outside.txt", "o\r\n");
    ASSERT_EQ(::symlink(elsewhere.path().c_str(), (folder / "tree/linked").c_str()), 0);
    ASSERT_EQ(::symlink((elsewhere / "outside.txt").c_str(), (folder / "tree/link.txt").c_str()),
              0);
    const Ran names = Convert(folder.path(), {"--check", "--unix", "-l", "-r", "tree"});
    EXPECT_EQ(names.status, 1) << names.err;
    EXPECT_EQ(names.out, "tree/-dash.txt\ntree/.hidden\ntree/a.txt\n\"tree/sub/new\\nline.txt\"\n");
    const Ran nul = Convert(folder.path(), {"--check", "--unix", "-0", "--recursive", "tree/"});
    const char kEnded[] = "tree/-dash.txt\0tree/.hidden\0tree/a.txt\0tree/sub/new\nline.txt\0";
    EXPECT_EQ(nul.out, std::string(kEnded, sizeof kEnded - 1));

    // -kvq: kept date, told what was done, no progress line; the link's file is not touched.
    MakeOld(folder / "tree/a.txt");
    const Ran run = Convert(folder.path(), {"--unix", "-kvq", "--no-backup", "-r", "tree"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("tolvane-convert: tree/a.txt: converted to LF\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("tree/sub/ok.txt: already LF, left untouched"), std::string::npos);
    EXPECT_EQ(ReadBytes(folder / "tree/a.txt"), "a\n");
    EXPECT_EQ(ModifiedAt(folder / "tree/a.txt"), kOldTime);
    EXPECT_EQ(ReadBytes(folder / "tree/.git/config"), "c\r\n");
    EXPECT_EQ(ReadBytes(elsewhere / "outside.txt"), "o\r\n");

    // A bundle may end with -n, whose names follow.
    const Ran made = Convert(folder.path(), {"--pc", "-qvn", "tree/a.txt", "out.txt"});
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "tolvane-convert: out.txt: converted to CR LF\n");
    EXPECT_EQ(ReadBytes(folder / "out.txt"), "a\r\n");

    const Ran info = Convert(folder.path(), {"--info", "-n", "tree/a.txt", "x.txt"});
    EXPECT_EQ(info.status, 2);
    EXPECT_NE(info.err.find("-n goes with --unix, --pc or --configured"), std::string::npos)
        << info.err;
}

// In a work tree -r takes the files git has: tracked or new, not ignored, not deleted.
TEST(ConvertCommandLine, RecursiveTakesTheFilesGitHas) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    TempFolder folder;
    PlainGit(folder.path(), {"init", "-q"});
    MakeFiles(folder.path(), {
                                 {".gitignore", "*.log\n"},
                                 {"tracked.txt", "t\r\n"},
                                 {"gone.txt", "g\r\n"},
                                 {"sub/*literal*.txt", "l\r\n"},
                             });
    PlainGit(folder.path(), {"add", "-A"});
    ::unlink((folder / "gone.txt").c_str());
    MakeFiles(folder.path(), {{"new.txt", "n\r\n"}, {"build.log", "b\r\n"}});
    const Ran run = Convert(folder.path(), {"--check", "--unix", "-l", "-r", "."});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "./new.txt\n./sub/*literal*.txt\n./tracked.txt\n");
    const Ran below = Convert(folder.path(), {"--check", "--unix", "-l", "-r", "sub"});
    EXPECT_EQ(below.out, "sub/*literal*.txt\n");
}

// A work tree met below a folder outside any (a folder of checkouts) gives the files git has for
// it, as though it were named itself: its build output and what else .gitignore leaves out are not
// taken.
TEST(ConvertCommandLine, RecursiveTakesANestedWorkTreesFilesAsGitHasThem) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    TempFolder folder;
    MakeFiles(folder.path(), {
                                 {"loose.txt", "l\r\n"},
                                 {"repo/.gitignore", "build/\n"},
                                 {"repo/tracked.txt", "t\r\n"},
                                 {"repo/build/out.txt", "o\r\n"},
                             });
    PlainGit(folder / "repo", {"init", "-q"});
    const Ran run = Convert(folder.path(), {"--check", "--unix", "-l", "-r", "."});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "./loose.txt\n./repo/tracked.txt\n");
}

}  // namespace
}  // namespace tolvane::testing
