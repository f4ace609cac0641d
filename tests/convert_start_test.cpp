// tolvane-convert started as a careless script or a busy machine starts it: without some of its
// standard streams, or allowed only a few file descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "os/process.h"
#include "tests/test_files.h"

namespace tolvane::testing {
namespace {

struct Started {
    int status = -1;  // the exit status; -1 when it hung or was killed
    std::string out;
    std::string err;
};

// Runs tolvane-convert with `args` in `folder`, `input` on standard input, after `prepare` ran in
// the child (closing a stream, lowering a limit). Only descriptors 0 to 2 reach the program.
Started Start(const std::string& folder, const std::vector<std::string>& args,
              const std::string& input, const std::function<void()>& prepare) {
    const std::string streams = folder + ".stream";
    WriteBytes(streams + "0", input);
    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open((streams + "0").c_str(), O_RDONLY | O_CLOEXEC);
        const int out =
            ::open((streams + "1").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err =
            ::open((streams + "2").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        prepare();
        std::vector<char*> argv{const_cast<char*>(TOLVANE_CONVERT)};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(TOLVANE_CONVERT, argv.data());
        ::_exit(127);
    }
    Started run;
    const int status = WaitOrKill(child, 30);
    if (status != -1 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = Exists(streams + "1") ? ReadBytes(streams + "1") : "";
    run.err = Exists(streams + "2") ? ReadBytes(streams + "2") : "";
    for (const char* n : {"0", "1", "2"}) ::unlink((streams + n).c_str());
    return run;
}

std::function<void()> Closing(std::vector<int> fds) {
    return [fds] {
        for (const int fd : fds) ::close(fd);
    };
}

// A hard-linked file is written in place: a stray byte meant for a closed stream would land in
// the very inode both names show.
TEST(ConvertStart, ClosedStandardStreamsNeverTakeAFileAndLeaveNoFalseSuccess) {
    struct Case {
        const char* what;
        std::vector<int> closed;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"output closed: the text of - has nowhere to go",
         {1},
         {"--unix", "f.txt", "-"},
         1,
         "",
         "tolvane-convert: -: standard output is closed\n"},
        {"input closed: there is no text to convert",
         {0},
         {"--unix", "f.txt", "-"},
         1,
         "",
         "tolvane-convert: -: standard input is closed\n"},
        {"error closed: the failure line goes nowhere, the status still says it",
         {2},
         {"--unix", "f.txt", "missing.txt", "-"},
         1,
         "in\n",
         ""},
        {"all three closed", {0, 1, 2}, {"-v", "--unix", "f.txt", "-"}, 1, "", ""},
        {"output closed, files only: nothing is lost", {1}, {"--unix", "f.txt"}, 0, "", ""},
        {"output closed: counts nobody sees are no success",
         {1},
         {"--info", "f.txt"},
         1,
         "",
         "tolvane-convert: standard output is closed\n"},
        {"output closed: a help nobody sees is no success",
         {1},
         {"--help"},
         1,
         "",
         "tolvane-convert: standard output is closed\n"},
        {"output closed: --check still answers by its status",
         {1},
         {"--check", "--unix", "f.txt"},
         1,
         "",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        WriteBytes(folder / "f.txt", "a\r\nb\r\n");
        ASSERT_EQ(::link((folder / "f.txt").c_str(), (folder / "g.txt").c_str()), 0);
        const Started run = Start(folder.path(), c.args, "in\r\n", Closing(c.closed));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        const bool converted = std::count(c.args.begin(), c.args.end(), "--unix") == 1 &&
                               std::count(c.args.begin(), c.args.end(), "--check") == 0;
        EXPECT_EQ(ReadBytes(folder / "g.txt"), converted ? "a\nb\n" : "a\r\nb\r\n");
        EXPECT_EQ(ReadBytes(folder / "f.txt"), ReadBytes(folder / "g.txt"));
        const std::vector<std::string> names = {"f.txt", "f.txt.bak", "g.txt"};
        if (converted) {
            EXPECT_EQ(ReadBytes(folder / "f.txt.bak"), "a\r\nb\r\n");
            EXPECT_EQ(folder.Names(), names);
        } else {
            EXPECT_EQ(folder.Names(), (std::vector<std::string>{"f.txt", "g.txt"}));
        }
    }
}

TEST(ConvertStart, AnOutputThatCannotBeWrittenFailsTheConversionOfStandardInput) {
    TempFolder folder;
    WriteBytes(folder / "readonly", "");
    const std::string readonly = folder / "readonly";
    const Started run = Start(folder.path(), {"--unix", "-"}, "a\r\n", [readonly] {
        const int fd = ::open(readonly.c_str(), O_RDONLY);
        ::dup2(fd, 1);
        ::close(fd);
    });
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("tolvane-convert: -: ", 0), 0u) << run.err;
    EXPECT_EQ(ReadBytes(readonly), "");
}

// What the editor and the converter do first: a closed stream is given the null device, an open
// one is left as it is, and the next file opened gets a number of its own.
TEST(ConvertStart, ReopeningClosedStreamsPutsTheNullDeviceInTheirPlace) {
    const std::string result = RunInChild([] {
        struct stat null_device {};
        struct stat input_before {};
        if (::stat("/dev/null", &null_device) != 0 || ::fstat(0, &input_before) != 0)
            return std::string("no /dev/null or no input");
        ::close(1);
        ::close(2);
        os::ClosedStreams closed;
        if (const os::Error err = os::ReopenClosedStandardStreams(&closed))
            return "failed: " + std::to_string(err);
        std::string found = std::to_string(closed.input) + std::to_string(closed.output) +
                            std::to_string(closed.error);
        for (int fd = 0; fd <= 2; ++fd) {
            struct stat st {};
            const bool null =
                ::fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null_device.st_rdev;
            const bool same_input =
                fd == 0 && st.st_ino == input_before.st_ino && st.st_dev == input_before.st_dev;
            found += same_input ? " kept" : null ? " null" : " other";
        }
        const int next = ::open("/dev/null", O_RDONLY);
        found += next > 2 ? " next-free" : " next-taken";
        return found;
    });
    EXPECT_EQ(result, "011 kept null null next-free");
}

// RLIMIT_NOFILE as low as `prlimit --nofile=12` sets it: the workers share what there is.
std::function<void()> Descriptors(rlim_t limit) {
    return [limit] {
        const rlimit bound{limit, limit};
        if (::setrlimit(RLIMIT_NOFILE, &bound) != 0) ::_exit(125);
    };
}

TEST(ConvertStart, FewDescriptorsAreSharedAndEveryFileIsStillDone) {
    struct Shape {
        const char* what;
        bool old_backups;  // each file has a .bak to replace, one more descriptor each
        bool hard_links;   // written in place
    };
    const std::vector<Shape> shapes = {
        {"plain", false, false},
        {"with old backups", true, false},
        {"hard-linked", false, true},
        // The most a file takes: written in place, its old ".bak" open beside the new one.
        {"hard-linked with old backups", true, true}};
    for (const auto& shape : shapes) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(shape.what) + ", round " + std::to_string(round));
            TempFolder folder;
            ASSERT_EQ(::mkdir((folder / "links").c_str(), 0755), 0);
            std::vector<std::string> args{"--unix"};
            for (int i = 0; i < 60; ++i) {
                const std::string name = "f" + std::to_string(i) + ".txt";
                WriteBytes(folder / name, "a\r\nb\r\n");
                if (shape.old_backups) WriteBytes(folder / (name + ".bak"), "old\n");
                if (shape.hard_links) {
                    ASSERT_EQ(::link((folder / name).c_str(), (folder / ("links/" + name)).c_str()),
                              0);
                }
                args.push_back(name);
            }
            const Started run = Start(folder.path(), args, "", Descriptors(12));
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
            for (int i = 0; i < 60; ++i) {
                const std::string name = folder / ("f" + std::to_string(i) + ".txt");
                EXPECT_EQ(ReadBytes(name), "a\nb\n") << name;
                EXPECT_EQ(ReadBytes(name + ".bak"), "a\r\nb\r\n") << name;
            }
            EXPECT_EQ(folder.Names().size(), 121u) << "files left behind";
        }
    }
}

// So few that not one file fits: each fails with the real reason, alone, and is left whole.
TEST(ConvertStart, TooFewDescriptorsForEvenOneFileFailEachFileAndTouchNothing) {
    TempFolder folder;
    WriteBytes(folder / "a.txt", "a\r\n");
    WriteBytes(folder / "b.txt", "b\r\n");
    WriteBytes(folder / "b.txt.bak", "old\n");
    const Started run = Start(folder.path(), {"--unix", "a.txt", "b.txt"}, "", Descriptors(5));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    const std::size_t second = run.err.find("tolvane-convert: b.txt: ");
    // The step that found none names itself ("Cannot create file ..."); the cause is the same.
    EXPECT_EQ(run.err.rfind("tolvane-convert: a.txt: ", 0), 0u) << run.err;
    ASSERT_NE(second, std::string::npos) << run.err;
    EXPECT_NE(run.err.substr(0, second).find("Too many open files"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Too many open files", second), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    EXPECT_EQ(ReadBytes(folder / "a.txt"), "a\r\n");
    EXPECT_EQ(ReadBytes(folder / "b.txt"), "b\r\n");
    EXPECT_EQ(ReadBytes(folder / "b.txt.bak"), "old\n");
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.txt", "b.txt", "b.txt.bak"}));
}

}  // namespace
}  // namespace tolvane::testing
