// The project's line-break policy as .editorconfig and git give it, on projects made here, some
// of them hostile; and the program runner it asks git through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "os/process.h"
#include "project/line_policy.h"
#include "tests/test_files.h"

namespace tolvane::testing {
namespace {

using namespace std::string_literals;

struct Want {
    std::string name;  // below the project's folder
    const char* column;
    PolicySource source;
    const char* reason;  // a part of the reason
};

std::string Describe(const LinePolicy& policy) {
    return std::string(PolicyColumn(policy)) + " from '" + PolicySourceName(policy.source) +
           "': " + policy.reason;
}

void ExpectPolicies(const TempFolder& folder, const std::vector<Want>& wants) {
    std::vector<std::string> names;
    for (const Want& want : wants) names.push_back(want.name == "-" ? "-" : folder / want.name);
    const std::vector<LinePolicy> policies = ConfiguredFormats(names);
    ASSERT_EQ(policies.size(), wants.size());
    for (std::size_t i = 0; i < wants.size(); ++i) {
        SCOPED_TRACE(wants[i].name + ": " + Describe(policies[i]));
        EXPECT_STREQ(PolicyColumn(policies[i]), wants[i].column);
        EXPECT_EQ(policies[i].source, wants[i].source);
        EXPECT_NE(policies[i].reason.find(wants[i].reason), std::string::npos);
    }
}

constexpr auto kNone = PolicySource::None;
constexpr auto kEditorConfig = PolicySource::EditorConfig;
constexpr auto kGit = PolicySource::GitAttribute;
const char kNotCovered[] = "no .editorconfig end_of_line or git eol attribute covers it";

::testing::AssertionResult MadeFolders(const TempFolder& folder,
                                       const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (::mkdir((folder / name).c_str(), 0755) != 0) {
            return ::testing::AssertionFailure()
                   << "mkdir " << name << ": " << std::strerror(errno);
        }
    }
    return ::testing::AssertionSuccess();
}

// ec/: sections for every file, for *.bat and for a value Tolvane does not write; ec/nested/
// starts afresh (root = true), so the outer *.bat rule does not reach it.
::testing::AssertionResult MakeEditorConfigProject(const TempFolder& folder) {
    const auto made = MadeFolders(folder, {"ec", "ec/nested", "plain"});
    if (!made) return made;
    WriteBytes(folder / "ec/.editorconfig",
               "[*]\nend_of_line = lf\n[*.bat]\nend_of_line = CRLF\n[*.mac]\nend_of_line = cr\n"
               "[*.any]\nend_of_line = unset\n");
    WriteBytes(folder / "ec/nested/.editorconfig", "root = true\n[*.txt]\nend_of_line = crlf\n");
    return made;
}

TEST(Policy, EditorConfigSectionsDecideAndAFileNeitherCoversIsLeftAlone) {
    TempFolder folder;
    ASSERT_TRUE(MakeEditorConfigProject(folder));
    ExpectPolicies(folder,
                   {
                       {"ec/a.txt", "lf", kEditorConfig, "end_of_line = lf in .editorconfig"},
                       {"ec/b.bat", "crlf", kEditorConfig, "end_of_line = crlf"},
                       {"ec/c.mac", "-", kEditorConfig, "cr in .editorconfig is not supported"},
                       {"ec/d.any", "-", kNone, kNotCovered},
                       {"ec/nested/e.txt", "crlf", kEditorConfig, "crlf"},
                       {"ec/nested/f.bat", "-", kNone, kNotCovered},
                       // The folder is resolved; the file need not exist.
                       {"plain/../ec/nested/missing.txt", "crlf", kEditorConfig, "crlf"},
                       {"plain/p.txt", "-", kNone, kNotCovered},
                       {"no-such-folder/p.txt", "-", kNone, "cannot be reached"},
                       {"-", "-", kNone, "standard input"},
                   });
}

// EditorConfig's own command line (Debian's editorconfig) on `path`: its end_of_line as our
// column shows it, and its insert_final_newline ("true", "false" or "" for neither).
std::pair<std::string, std::string> ReferenceEditorConfig(const std::string& path) {
    os::ProgramRun run;
    EXPECT_EQ(os::RunProgram({"editorconfig", path}, 10000, 1 << 16, &run), 0);
    std::string eol = "-", final_newline;
    for (std::size_t at = 0; at < run.output.size();) {
        const std::size_t end = run.output.find('\n', at);
        const std::string line = run.output.substr(at, end - at);
        if (line == "end_of_line=lf" || line == "end_of_line=crlf") eol = line.substr(12);
        if (line == "insert_final_newline=true" || line == "insert_final_newline=false")
            final_newline = line.substr(21);
        at = end == std::string::npos ? run.output.size() : end + 1;
    }
    return {eol, final_newline};
}

bool ReferenceInstalled() {
    os::ProgramRun run;
    return os::RunProgram({"editorconfig", "--version"}, 10000, 4096, &run) == 0 &&
           run.exit_status == 0;
}

// Every name is answered as EditorConfig's own reader answers it: sections with braces, **, a
// root = true below another, values in any case, values it ignores (quoted, empty, unset), and
// a folder reached through a link, looked up where its name is, not where it points.
TEST(Policy, EditorConfigAnswersAsItsOwnCommandLine) {
    if (!ReferenceInstalled())
        GTEST_SKIP() << "editorconfig (Debian: editorconfig) is not installed";
    TempFolder folder;
    for (const char* sub : {"p", "p/lib", "p/lib/deep", "p/fresh", "elsewhere"})
        ASSERT_EQ(::mkdir((folder / sub).c_str(), 0755), 0);
    WriteBytes(folder / "p/.editorconfig",
               "root = true\n[*]\nend_of_line = lf\n[*.{bat,cmd}]\nend_of_line = CRLF\n"
               "insert_final_newline = TRUE\n[lib/**.c]\nend_of_line = crlf\n"
               "[alias/*.c]\ninsert_final_newline = false\n[*.q]\nend_of_line = \"lf\"\n"
               "[*.e]\nend_of_line =\n[*.u]\nend_of_line = unset\n[*.y]\n"
               "insert_final_newline = yes\n");
    WriteBytes(folder / "p/fresh/.editorconfig", "root = true\n[*.txt]\nend_of_line = crlf\n");
    WriteBytes(folder / "elsewhere/.editorconfig", "root = true\n[*]\nend_of_line = crlf\n");
    ASSERT_EQ(::symlink("lib", (folder / "p/alias").c_str()), 0);
    ASSERT_EQ(::symlink((folder / "elsewhere").c_str(), (folder / "p/out").c_str()), 0);
    const std::vector<std::pair<std::string, const char*>> cases = {
        {"p/a.txt", "end_of_line = lf"},
        {"p/b.bat", "end_of_line = crlf"},
        {"p/c.cmd", "end_of_line = crlf"},
        {"p/lib/deep/d.c", "end_of_line = crlf"},
        {"p/lib/e.h", "end_of_line = lf"},
        {"p/alias/f.c", "end_of_line = lf"},
        {"p/alias/deep/g.c", "end_of_line = lf"},
        // The link's folder has an .editorconfig of its own, found by the path as given too.
        {"p/out/h.txt", "end_of_line = crlf"},
        {"p/q.q", "end_of_line \"\\\"lf\\\"\" is not lf or crlf"},
        {"p/e.e", "end_of_line \"\" is not lf or crlf"},
        {"p/u.u", kNotCovered},
        {"p/y.y", "end_of_line = lf"},
        {"p/fresh/i.txt", "end_of_line = crlf"},
        {"p/fresh/j.md", kNotCovered},
    };
    std::vector<std::string> names;
    for (const auto& c : cases) names.push_back(folder / c.first);
    const std::vector<LinePolicy> policies = ConfiguredFormats(names);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].first + ": " + Describe(policies[i]));
        const auto [eol, final_newline] = ReferenceEditorConfig(names[i]);
        EXPECT_EQ(PolicyColumn(policies[i]), eol);
        EXPECT_EQ(policies[i].final_newline ? (*policies[i].final_newline ? "true" : "false") : "",
                  final_newline);
        EXPECT_EQ(policies[i].reason.rfind(cases[i].second, 0), 0u);
    }
}

// git/: the attributes a project uses, a subfolder (a second run of git), and an .editorconfig
// that wins over them.
::testing::AssertionResult MakeGitProject(const TempFolder& folder) {
    const auto made = MadeFolders(folder, {"git", "git/sub"});
    if (!made) return made;
    MakeGitWorkTree(folder / "git",
                    "*.ps1 eol=crlf\n*.sh eol=lf\n*.dat -text\n*.bin binary\n*.both eol=crlf\n"
                    "*.auto text=auto eol=crlf\n*.odd -text eol=crlf\n");
    WriteBytes(folder / "git/.editorconfig", "root = true\n[*.both]\nend_of_line = lf\n");
    return made;
}

TEST(Policy, GitEolAttributeDecidesWhereNoEditorConfigDoes) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    TempFolder folder;
    ASSERT_TRUE(MakeGitProject(folder));
    ASSERT_EQ(::symlink("git", (folder / "link").c_str()), 0);
    ExpectPolicies(folder, {
                               {"git/a.ps1", "crlf", kGit, "eol=crlf in git"},
                               {"git/b.sh", "lf", kGit, "eol=lf in git"},
                               {"git/c.dat", "-", kGit, "git marks it -text"},
                               {"git/d.bin", "-", kGit, "git marks it binary"},
                               {"git/e.txt", "-", kNone, kNotCovered},
                               {"git/x.both", "lf", kEditorConfig, "end_of_line = lf"},
                               {"git/y.auto", "crlf", kGit, "eol=crlf"},
                               {"git/z.odd", "-", kGit, "git marks it -text"},
                               {"git/sub/f.ps1", "crlf", kGit, "eol=crlf"},
                               {"link/a.ps1", "crlf", kGit, "eol=crlf"},
                               {"git/sub/../b.sh", "lf", kGit, "eol=lf"},
                           });
}

// A folder reached through a link is the work tree's folder of that name to git, as
// `git check-attr alias/x.js` run at the top answers, not the folder it points to; below a
// .editorconfig that sets end_of_line, git's -text still wins.
TEST(Policy, GitAnswersForThePathAsGiven) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    TempFolder folder;
    ASSERT_EQ(::mkdir((folder / "lib").c_str(), 0755), 0);
    MakeGitWorkTree(folder.path(), "alias/*.js eol=crlf\nlib/*.js eol=lf\n*.png -text\n");
    WriteBytes(folder / ".editorconfig",
               "root = true\n[*]\nend_of_line = lf\n[*.js]\nend_of_line = unset\n");
    ASSERT_EQ(::symlink("lib", (folder / "alias").c_str()), 0);
    ExpectPolicies(folder, {
                               {"alias/x.js", "crlf", kGit, "eol=crlf in git"},
                               {"lib/x.js", "lf", kGit, "eol=lf in git"},
                               {"alias/i.png", "-", kGit, "git marks it -text"},
                               {"i.txt", "lf", kEditorConfig, "end_of_line = lf"},
                           });
}

// Names reach git as the bytes they are, one argument each, after "--".
TEST(Policy, AnyNameReachesGitUnchanged) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    TempFolder folder;
    MakeGitWorkTree(folder.path(), "*.ps1 eol=crlf\n*.sh eol=lf\n");
    const std::vector<std::string> names = {
        "-n.ps1",          "--all.ps1",   "-",           "sp ace.ps1", "new\nline.ps1",
        "tab\t.ps1",       "caf\xe9.ps1", "quote\".ps1", "*.sh",       "$(touch marker).ps1",
        "back\\slash.ps1", "a.ps1\n.sh",
    };
    std::vector<Want> wants;
    for (const std::string& name : names) {
        const bool sh = name.size() > 3 && name.compare(name.size() - 3, 3, ".sh") == 0;
        wants.push_back({"./" + name,
                         name == "-" ? "-"
                         : sh        ? "lf"
                                     : "crlf",
                         name == "-" ? kNone : kGit, name == "-" ? kNotCovered : "in git"});
    }
    ExpectPolicies(folder, wants);
    EXPECT_FALSE(Exists(folder / "marker"));
}

// Git is run once for each work tree, however many folders its files are in, and a nested
// repository, whether its .git is a folder or a file naming one elsewhere, answers for its own
// files as git does from inside it: the outer attributes do not reach them. A folder in no work
// tree costs no run, whether named as it is or by a ".." from inside one.
TEST(Policy, GitRunsOncePerWorkTree) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    TempFolder folder;
    const std::string outer = folder / "outer";
    ASSERT_EQ(::mkdir(outer.c_str(), 0755), 0);
    MakeGitWorkTree(outer, "* eol=crlf\n");
    for (const char* sub : {"a", "a/b", "c", "nested"}) {
        ASSERT_EQ(::mkdir((outer + "/" + sub).c_str(), 0755), 0);
    }
    Git(outer + "/nested", {"init", "-q"});
    Git(folder.path(), {"init", "-q", "--separate-git-dir", folder / "sep.git", outer + "/sep"});
    WriteBytes(outer + "/sep/.gitattributes", "*.txt eol=lf\n");
    ASSERT_EQ(::mkdir((folder / "plain").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder / "other").c_str(), 0755), 0);
    MakeGitWorkTree(folder / "other", "*.txt eol=lf\n");
    // Every run of git leaves a line.
    const std::string log = folder / "runs";
    const std::string wrapper = folder / "bin";
    ASSERT_EQ(::mkdir(wrapper.c_str(), 0755), 0);
    std::string git = "git";
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        if (::access((std::string(dir) + "/git").c_str(), X_OK) == 0)
            git = std::string(dir) + "/git";
    }
    WriteBytes(wrapper + "/git", "#!/bin/sh\necho run >>'" + log + "'\nexec " + git + " \"$@\"\n");
    ASSERT_EQ(::chmod((wrapper + "/git").c_str(), 0755), 0);
    const std::vector<std::string> names = {
        outer + "/top.txt",
        outer + "/a/x.txt",
        outer + "/a/b/y.txt",
        outer + "/c/new\nline.txt",
        outer + "/nested/n.txt",
        outer + "/sep/s.txt",
        outer + "/a/b/../z.txt",
        folder / "plain/p.txt",
        outer + "/a/../../other/o.txt",
        outer + "/a/../../plain/q.txt",
    };
    const std::string result = RunInChild([&] {
        ::setenv("PATH", (wrapper + ":" + std::getenv("PATH")).c_str(), 1);
        std::string columns;
        for (const LinePolicy& policy : ConfiguredFormats(names)) {
            columns += std::string(PolicyColumn(policy)) + " ";
        }
        return columns;
    });
    EXPECT_EQ(result, "crlf crlf crlf crlf - lf crlf - lf - ");
    // outer, nested, sep and other.
    EXPECT_EQ(ReadBytes(log), "run\nrun\nrun\nrun\n");
}

// A .git that git does not take for a repository (a junk file, a link to a folder that is gone,
// an empty folder, as test fixtures leave them) is no work tree of its own: the work tree above
// answers for the files below it, as `git check-attr` run at its top does.
TEST(Policy, AGitEntryThatIsNoRepositoryLeavesItsFilesToTheWorkTreeAbove) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    TempFolder folder;
    MakeGitWorkTree(folder.path(), "*.txt eol=crlf\nfx/*/*.sh eol=lf\n");
    ASSERT_TRUE(MadeFolders(folder, {"fx", "fx/junk", "fx/gone", "fx/empty", "fx/empty/.git"}));
    WriteBytes(folder / "fx/junk/.git", "not a gitdir line\n");
    WriteBytes(folder / "fx/gone/.git", "gitdir: " + folder / "nowhere" + "\n");
    ExpectPolicies(folder, {
                               {"fx/junk/a.txt", "crlf", kGit, "eol=crlf in git"},
                               {"fx/junk/b.sh", "lf", kGit, "eol=lf in git"},
                               {"fx/gone/a.txt", "crlf", kGit, "eol=crlf in git"},
                               {"fx/empty/b.sh", "lf", kGit, "eol=lf in git"},
                               {"a.txt", "crlf", kGit, "eol=crlf in git"},
                           });
}

// Without git the .editorconfig still counts, and what git would have said is said to be unknown.
TEST(Policy, WithoutGitTheEditorConfigStillCounts) {
    TempFolder folder;
    ASSERT_TRUE(MakeEditorConfigProject(folder));
    // In a work tree, where git would be asked; outside every one nobody is.
    ASSERT_EQ(::mkdir((folder / "plain/.git").c_str(), 0755), 0);
    const std::string result = RunInChild([&] {
        ::setenv("PATH", (folder / "no-programs-here").c_str(), 1);
        std::string shown;
        for (const LinePolicy& policy :
             ConfiguredFormats({folder / "ec/a.txt", folder / "plain/p.txt"})) {
            shown += std::string(PolicyColumn(policy)) + ": " + policy.reason + "\n";
        }
        return shown;
    });
    EXPECT_EQ(result, "lf: end_of_line = lf in .editorconfig\n-: " + std::string(kNotCovered) +
                          " (git is not installed)\n");
}

// Inside a hook git sets GIT_DIR, often relative; it fixes the repository for every name, and a
// name outside that repository spoils no other name's answer.
TEST(Policy, TheUsersOwnGitDirIsKept) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    TempFolder folder;
    ASSERT_TRUE(MakeGitProject(folder));
    ASSERT_EQ(::mkdir((folder / "plain").c_str(), 0755), 0);
    const std::string result = RunInChild([&] {
        if (::chdir((folder / "git").c_str()) != 0) return std::string("chdir failed");
        ::setenv("GIT_DIR", ".git", 1);
        std::string columns;
        for (const LinePolicy& policy :
             ConfiguredFormats({"a.ps1", "sub/f.ps1", "../plain/p.ps1", "b.sh"})) {
            columns += std::string(PolicyColumn(policy)) + " ";
        }
        return columns;
    });
    EXPECT_EQ(result, "crlf crlf - lf ");
}

// A project's repository configuration that names programs: none of them runs.
TEST(PolicyHostile, GitRunsNothingTheRepositoryNames) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    TempFolder folder;
    MakeGitWorkTree(folder.path(), "*.txt eol=crlf\n");
    WriteBytes(folder / "a.txt", "a\n");
    Git(folder.path(), {"add", "a.txt", ".gitattributes"});
    const std::string marker = folder / "ran";
    const std::string hook = folder / "hook.sh";
    WriteBytes(hook, "#!/bin/sh\necho \"$0 $*\" >>'" + marker + "'\n");
    ASSERT_EQ(::chmod(hook.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder / "hooks").c_str(), 0755), 0);
    for (const char* name :
         {"post-index-change", "pre-commit", "post-checkout", "reference-transaction"}) {
        ASSERT_EQ(::symlink(hook.c_str(), (folder / "hooks/" + name).c_str()), 0);
    }
    for (const char* setting :
         {"core.fsmonitor", "core.pager", "core.hooksPath", "pager.check-attr", "core.sshCommand",
          "diff.external", "filter.x.process"}) {
        const std::string value = std::string(setting) == "core.hooksPath"     ? folder / "hooks"
                                  : std::string(setting) == "pager.check-attr" ? "true"
                                                                               : hook;
        Git(folder.path(), {"config", setting, value});
    }
    WriteBytes(folder / ".gitattributes", "*.txt eol=crlf filter=x\n");
    const LinePolicy policy = ConfiguredFormat(folder / "a.txt");
    EXPECT_STREQ(PolicyColumn(policy), "crlf") << policy.reason;
    EXPECT_FALSE(Exists(marker)) << ReadBytes(marker);
    // The check is real: git itself, asked plainly, runs the monitor.
    WriteBytes(folder / ".gitattributes", "*.txt eol=crlf\n");
    Git(folder.path(), {"status", "--short"});
    EXPECT_TRUE(Exists(marker));
}

// A repository owned by another user is one git refuses (safe.directory): its configuration runs
// nothing, and whether git marks a file of it -text is unknown, which fails the file as a
// .editorconfig that cannot be read does, rather than letting [*] decide or a CI step pass.
TEST(PolicyHostile, ARepositoryGitDoesNotTrustFailsItsFiles) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the repository to another user";
    TempFolder folder;
    MakeGitWorkTree(folder.path(), "*.txt eol=crlf\n*.png -text\n");
    WriteBytes(folder / ".editorconfig", "root = true\n[*]\nend_of_line = lf\n");
    const std::string marker = folder / "ran";
    const std::string hook = folder / "hook.sh";
    WriteBytes(hook, "#!/bin/sh\ntouch '" + marker + "'\n");
    ASSERT_EQ(::chmod(hook.c_str(), 0755), 0);
    Git(folder.path(), {"config", "core.fsmonitor", hook});
    for (const char* name : {"", "/.git", "/.git/config", "/.gitattributes"}) {
        ASSERT_EQ(::chown((folder.path() + name).c_str(), 65534, 65534), 0) << name;
    }
    const std::string result = RunInChild([&] {
        ::setenv("HOME", folder.path().c_str(), 1);  // no safe.directory of the user's
        ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
        std::string shown;
        for (const LinePolicy& policy : ConfiguredFormats({folder / "a.txt", folder / "i.png"}))
            shown += policy.failure + "\n";
        return shown;
    });
    const std::string refused =
        "git does not trust the work tree " + folder.path() + ", another user's (safe.directory)\n";
    EXPECT_EQ(result, refused + refused);
    EXPECT_FALSE(Exists(marker));
}

// Git reads what the repository names by path too: a FIFO as its attributes file would keep it
// waiting for ever. The wait is bounded and the answer is none.
TEST(PolicyHostile, AGitThatHangsIsEndedAtTheDeadline) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    TempFolder folder;
    MakeGitWorkTree(folder.path(), "");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    Git(folder.path(), {"config", "core.attributesFile", folder / "fifo"});
    const std::vector<LinePolicy> policies = ConfiguredFormats({folder / "a.txt"}, 300);
    EXPECT_STREQ(PolicyColumn(policies[0]), "-");
    EXPECT_NE(policies[0].reason.find("git did not answer"), std::string::npos)
        << policies[0].reason;
}

// Git would wait for ever on a .gitattributes that is a FIFO: it is not asked, and the files
// below are left alone at once, not at the deadline.
TEST(PolicyHostile, AGitattributesThatIsAFifoIsNotGivenToGit) {
    if (!GitInstalled()) GTEST_SKIP() << "git is not installed";
    TempFolder folder;
    MakeGitWorkTree(folder.path(), "*.txt eol=crlf\n");
    ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((folder / "sub/.gitattributes").c_str(), 0600), 0);
    const std::vector<LinePolicy> policies =
        ConfiguredFormats({folder / "sub/a.txt", folder / "a.txt"});
    EXPECT_STREQ(PolicyColumn(policies[0]), "-");
    EXPECT_NE(policies[0].reason.find("sub/.gitattributes is not a regular file"),
              std::string::npos)
        << policies[0].reason;
    EXPECT_STREQ(PolicyColumn(policies[1]), "crlf") << policies[1].reason;
}

// libeditorconfig opens each .editorconfig on the way to the root: one that would never end is
// not read, and nothing is decided from the rest, which the refused one may override.
TEST(PolicyHostile, AnEditorConfigThatIsNoSmallRegularFileIsNotRead) {
    TempFolder folder;
    struct Hostile {
        const char* folder;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const std::vector<Hostile> cases = {
        {"fifo", [](const std::string& name) { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); },
         "is not a regular file"},
        {"zero",
         [](const std::string& name) { ASSERT_EQ(::symlink("/dev/zero", name.c_str()), 0); },
         "is not a regular file"},
        {"folder", [](const std::string& name) { ASSERT_EQ(::mkdir(name.c_str(), 0755), 0); },
         "is not a regular file"},
        {"huge",
         [](const std::string& name) {
             const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT, 0644);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::ftruncate(fd, 4LL << 30), 0);  // sparse: no disk used
             ::close(fd);
         },
         "is larger than 1 MiB"},
        // Looks regular, and some such files block their reader or never end.
        {"proc",
         [](const std::string& name) {
             ASSERT_EQ(::symlink("/proc/self/status", name.c_str()), 0);
         },
         "is not a file on a disk"},
        // Above the file's own folder, which has a harmless one.
        {"above/inner",
         [](const std::string& name) {
             ASSERT_EQ(
                 ::mkfifo((name.substr(0, name.rfind("/inner")) + "/.editorconfig").c_str(), 0600),
                 0);
             WriteBytes(name, "[*]\nend_of_line = lf\n");
         },
         "above/.editorconfig is not a regular file"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.folder);
        for (const std::string& part :
             {std::string(c.folder).substr(0, std::string(c.folder).find('/')),
              std::string(c.folder)}) {
            ::mkdir((folder / part).c_str(), 0755);
        }
        c.make(folder / c.folder + "/.editorconfig");
        // In a child with an alarm: a hang fails the test instead of stalling it.
        const std::string result = RunInChild([&] {
            ::alarm(10);
            const LinePolicy policy = ConfiguredFormat(folder / c.folder + "/a.txt");
            return std::string(PolicyColumn(policy)) + " " + policy.reason;
        });
        EXPECT_EQ(result.substr(0, 2), "- ");
        EXPECT_NE(result.find(c.reason), std::string::npos) << result;
    }
}

// A refused .editorconfig refuses every file below it, whichever of its folders comes first,
// and the ones beside it still see those above: what is known of a folder is known for all.
TEST(PolicyHostile, ARefusalHoldsBelowItInWhateverOrderTheFilesCome) {
    TempFolder folder;
    for (const char* sub : {"above", "above/inner", "above/inner/deeper", "fine"})
        ASSERT_EQ(::mkdir((folder / sub).c_str(), 0755), 0);
    WriteBytes(folder / ".editorconfig", "[*]\nend_of_line = crlf\n");
    ASSERT_EQ(::mkfifo((folder / "above/.editorconfig").c_str(), 0600), 0);
    WriteBytes(folder / "above/inner/.editorconfig", "[*]\nend_of_line = lf\n");
    const std::string result = RunInChild([&] {
        ::alarm(10);
        std::string shown;
        for (const LinePolicy& policy : ConfiguredFormats(
                 {folder / "above/inner/a.txt", folder / "above/b.txt", folder / "fine/c.txt",
                  folder / "above/inner/deeper/d.txt", folder / "fine/e.txt", folder / "f.txt"})) {
            const bool refused = policy.reason.find("above/.editorconfig is not a regular file") !=
                                 std::string::npos;
            shown += std::string(PolicyColumn(policy)) + (refused ? " refused" : "") + ", ";
        }
        return shown;
    });
    EXPECT_EQ(result, "- refused, - refused, crlf, - refused, crlf, crlf, ");
}

// A malformed .editorconfig decides nothing: its author's wish is unknown, which fails each file
// whose lookup reads it, and only those. EditorConfig's own reader reads it even above a
// root = true, and fails there as well.
TEST(PolicyHostile, AnEditorConfigThatCannotBeParsedFailsTheFilesBelowIt) {
    TempFolder folder;
    ASSERT_EQ(::mkdir((folder / "bad").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder / "bad/fresh").c_str(), 0755), 0);
    WriteBytes(folder / "bad/.editorconfig", "[*.txt]\nend_of_line = lf\n[*\nend_of_line = lf\n");
    WriteBytes(folder / "bad/fresh/.editorconfig", "root = true\n[*]\nend_of_line = crlf\n");
    const std::vector<LinePolicy> policies =
        ConfiguredFormats({folder / "bad/a.txt", folder / "bad/fresh/b.txt", folder / "c.txt"});
    EXPECT_STREQ(PolicyColumn(policies[0]), "-");
    EXPECT_EQ(policies[0].failure,
              ".editorconfig line 3 cannot be read (" + folder / "bad/.editorconfig)");
    EXPECT_EQ(policies[1].failure, policies[0].failure);
    // Beside it: the broken file is never read.
    EXPECT_EQ(policies[2].failure, "");
    EXPECT_EQ(policies[2].reason, kNotCovered);
}

// The runner, as the policy uses it and as an attacker would like it to be used.
// The process `child` (a pid as text) that a run started was ended with it: gone, or a zombie
// waiting for whoever adopted it.
void ExpectEnded(const std::string& child) {
    ASSERT_FALSE(child.empty());
    if (!std::ifstream("/proc/self/stat")) {
        GTEST_SKIP() << "/proc cannot be read: whether the sleep was ended is not seen";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::ifstream stat("/proc/" + child + "/stat");
    std::string pid, name, state;
    if (stat >> pid >> name >> state) {
        EXPECT_EQ(state, "Z") << "the sleep still runs";
    }
}

TEST(RunProgram, ArgumentsArriveAsGivenWithNoShell) {
    TempFolder folder;
    os::ProgramRun run;
    const std::string marker = folder / "marker";
    ASSERT_EQ(os::RunProgram({"printf", "%s|", "a b", "$(touch " + marker + ")", ";", "-", "\xe9",
                              "line\nbreak", ""},
                             5000, 1 << 20, &run),
              0);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "a b|$(touch " + marker + ")|;|-|\xe9|line\nbreak||");
    EXPECT_FALSE(Exists(marker));
}

TEST(RunProgram, ExitStatusOutputOnlyAndNoInput) {
    os::ProgramRun run;
    ASSERT_EQ(os::RunProgram({"sh", "-c", "echo out; echo err >&2; cat; exit 3"}, 5000, 4096, &run),
              0);
    EXPECT_EQ(run.exit_status, 3);
    EXPECT_EQ(run.output, "out\n");  // standard error is not collected, standard input is empty
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(os::RunProgram({"tolvane-no-such-program"}, 5000, 4096, &run), ENOENT);
}

// A variable given replaces ours of its name alone, once; the rest are inherited.
TEST(RunProgram, GivenVariablesReplaceOursOfTheirNameOnly) {
    const std::string got = RunInChild([] {
        ::setenv("TOLVANE_A", "ours", 1);
        ::setenv("TOLVANE_AB", "kept", 1);
        os::ProgramRun run;
        const os::Error err = os::RunProgram({"env"}, 5000, 1 << 20, &run, {},
                                             {"TOLVANE_A=given", "TOLVANE_NEW=x=y"});
        std::string found = std::to_string(err) + " ";
        std::size_t at = 0;
        for (std::size_t end; (end = run.output.find('\n', at)) != std::string::npos;
             at = end + 1) {
            const std::string line = run.output.substr(at, end - at);
            if (line.rfind("TOLVANE_", 0) == 0) found += line + " ";
        }
        return found;
    });
    EXPECT_EQ(got, "0 TOLVANE_AB=kept TOLVANE_A=given TOLVANE_NEW=x=y ");
}

// The input arrives whole, every byte of it, however much more than a pipe holds.
TEST(RunProgram, InputArrivesWhole) {
    std::string input(3 << 20, 'x');
    input[5] = '\0';
    input.back() = '\n';
    os::ProgramRun run;
    ASSERT_EQ(os::RunProgram({"cat"}, 10000, input.size(), &run, input), 0);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.output == input) << run.output.size() << " bytes";
}

// Started with SIGCHLD ignored, as a parent may leave it, the program's exit status still arrives.
TEST(RunProgram, ExitStatusArrivesWhenChildSignalsWereIgnored) {
    const std::string got = RunInChild([] {
        ::signal(SIGCHLD, SIG_IGN);
        os::ProgramRun run;
        const os::Error err = os::RunProgram({"sh", "-c", "exit 3"}, 5000, 4096, &run);
        return std::to_string(err) + " " + std::to_string(run.exit_status);
    });
    EXPECT_EQ(got, "0 3");
}

// A program that hangs, or whose child holds the output open, is ended with that child at the
// deadline; one that writes without end is stopped at the cap.
TEST(RunProgram, DeadlineAndCapEndTheProgramAndWhatItStarted) {
    TempFolder folder;
    os::ProgramRun run;
    ASSERT_EQ(os::RunProgram({"yes"}, 10000, 100000, &run), 0);
    EXPECT_TRUE(run.output_cut);
    EXPECT_LE(run.output.size(), 100000u);
    EXPECT_EQ(run.exit_status, -1);

    ASSERT_EQ(os::RunProgram({"sh", "-c", "sleep 30 & echo $!; wait"}, 300, 4096, &run), 0);
    EXPECT_TRUE(run.timed_out);
    EXPECT_EQ(run.exit_status, -1);
    const std::string child = run.output.substr(0, run.output.find('\n'));
    ExpectEnded(child);
}

// A program started before its input is known gets all of it, however much more than a pipe
// holds, while its output is collected; one that reads none of it and ends first ends nobody
// else, though SIGPIPE is not ignored; the deadline counts from the input's coming.
TEST(StartedProgram, InputComesLaterWholeAndAnEarlyEndEndsNobody) {
    std::string input(3 << 20, 'x');
    input[7] = '\0';
    os::StartedProgram cat;
    ASSERT_EQ(os::StartProgram({"cat"}, {}, &cat), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    os::ProgramRun run;
    cat.Finish(input, 10000, input.size(), &run);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.output == input) << run.output.size() << " bytes";

    const std::string got = RunInChild([&] {
        ::signal(SIGPIPE, SIG_DFL);
        os::StartedProgram early;
        if (os::StartProgram({"sh", "-c", "exit 3"}, {}, &early) != 0) return "not started"s;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        os::ProgramRun ended;
        early.Finish(input, 10000, 4096, &ended);
        return "status " + std::to_string(ended.exit_status);
    });
    EXPECT_EQ(got, "status 3");

    os::StartedProgram slow;
    ASSERT_EQ(os::StartProgram({"sh", "-c", "cat >/dev/null; exec sleep 30"}, {}, &slow), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto start = std::chrono::steady_clock::now();
    slow.Finish("a\n", 300, 4096, &run);
    EXPECT_TRUE(run.timed_out);
    EXPECT_EQ(run.exit_status, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// One dropped before it was given its input is ended, with what it started.
TEST(StartedProgram, OneDroppedUnfinishedIsEnded) {
    TempFolder folder;
    const std::string pid_file = folder / "pid";
    {
        os::StartedProgram dropped;
        ASSERT_EQ(os::StartProgram({"sh", "-c", "sleep 30 & echo $! >'" + pid_file + "'; wait"}, {},
                                   &dropped),
                  0);
        for (int i = 0; i < 100 && ReadBytes(pid_file).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string child = ReadBytes(pid_file).substr(0, ReadBytes(pid_file).find('\n'));
    ExpectEnded(child);
}

// The converter ignores SIGPIPE; the program it runs must not inherit that.
TEST(RunProgram, SignalsStartAsForAFreshProgram) {
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    os::ProgramRun run;
    ASSERT_EQ(os::RunProgram({"grep", "SigIgn", "/proc/self/status"}, 5000, 4096, &run), 0);
    sigaction(SIGPIPE, &before, nullptr);
    // SIGPIPE is signal 13: bit 12 of the ignored mask.
    const std::string mask = run.output.substr(run.output.find(':') + 1);
    const unsigned long long ignored = std::strtoull(mask.c_str(), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << 12), 0u) << run.output;
}

}  // namespace
}  // namespace tolvane::testing
