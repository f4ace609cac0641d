// Another program, or another user, acting on a file at the moment tolvane-convert saves it. An
// attacker process watches the folder (inotify) and acts the moment the save shows itself: the
// ".bak" appears, or the file is opened again after its read. Whatever it does, no file outside
// the user's folder changes, and no version is lost: each run checks what is left, several times.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/test_files.h"

namespace tolvane::testing {
namespace {

constexpr int kNobody = 65534;

// Enough text that writing it takes longer than the attacker needs to act.
std::string BigPcText() {
    std::string text;
    const std::string line = "the quick brown fox jumps over the lazy dog 0123456789\r\n";
    while (text.size() < (24u << 20)) text += line;
    return text;
}

std::string AsUnix(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

struct stat StatOf(const std::string& name) {
    struct stat st {};
    ::lstat(name.c_str(), &st);
    return st;
}

// Waits in a child (as `uid` unless -1) for the `count`-th event of `events` on `name` in
// `folder`, then runs `act`. Returns its pid once it watches.
pid_t StartAttacker(const std::string& folder, const std::string& name, std::uint32_t events,
                    int count, int uid, const std::function<void()>& act) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::alarm(60);
        if (uid >= 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(2);
        WatchThenAct(folder, name, events, count, ready[1], act);
    }
    ::close(ready[1]);
    char c;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    return pid;
}

struct Ran {
    int status = -1;
    std::string err;
};

// tolvane-convert with `args`, as `uid` unless -1.
Ran Convert(const std::vector<std::string>& args, int uid) {
    char err_name[] = "/tmp/tolvane-race-err-XXXXXX";
    const int err_fd = ::mkstemp(err_name);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(err_fd, 2);
        if (uid >= 0 && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
        std::vector<char*> argv{const_cast<char*>(TOLVANE_CONVERT)};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(TOLVANE_CONVERT, argv.data());
        ::_exit(127);
    }
    ::close(err_fd);
    int status = 0;
    ::waitpid(child, &status, 0);
    Ran run;
    if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.err = ReadBytes(err_name);
    ::unlink(err_name);
    return run;
}

// The attacker has acted (0), or never saw its moment and is stopped.
int Finish(pid_t attacker) {
    int status = 0;
    for (int i = 0; i < 200 && ::waitpid(attacker, &status, WNOHANG) == 0; ++i) ::usleep(10000);
    if (::waitpid(attacker, &status, WNOHANG) == 0) {
        ::kill(attacker, SIGKILL);
        ::waitpid(attacker, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Layout {
    std::string own;      // the folder the user saves in
    std::string victim;   // the file converted
    std::string secret;   // a root-only folder the attacker would have the save write into
    std::string guarded;  // a root-only file in it
};

// own/victim belongs to `owner`, as does own's parent, so that owner may rename `own` away.
Layout Make(const TempFolder& base, int owner, const std::string& text, bool sticky) {
    Layout l;
    const std::string home = base / "home";
    l.own = home + "/notes";
    l.victim = l.own + "/victim";
    l.secret = base / "secret";
    l.guarded = l.secret + "/victim";
    ::mkdir(home.c_str(), 0755);
    ::mkdir(l.own.c_str(), 0755);
    if (sticky) ::chmod(l.own.c_str(), 01777);  // past the umask
    ::mkdir(l.secret.c_str(), 0700);
    WriteBytes(l.victim, text);
    WriteBytes(l.guarded, "root's own\n");
    ::chmod(l.guarded.c_str(), 0600);
    if (owner >= 0) {
        (void)!::chown(home.c_str(), owner, owner);
        if (!sticky) (void)!::chown(l.own.c_str(), owner, owner);
        (void)!::chown(l.victim.c_str(), owner, owner);
    }
    return l;
}

struct RaceCase {
    const char* name;
    bool saver_is_root;   // else the saver is the attacker's own user (an unlucky user)
    bool sticky;          // the user's folder is shared and sticky, as /tmp
    const char* trigger;  // the name whose event is the moment
    std::uint32_t events;
    int count;  // the how-many-th such event
    // What the attacker does, then what must hold after the run.
    std::function<void(const Layout&)> act;
    std::function<void(const Layout&, const Ran&, const std::string& text)> check;
};

void PrintTo(const RaceCase& c, std::ostream* out) {
    *out << c.name;
}

void SecretUntouched(const Layout& l) {
    EXPECT_EQ(TempFolder::NamesOf(l.secret), std::vector<std::string>{"victim"});
    EXPECT_EQ(ReadBytes(l.guarded), "root's own\n");
    const struct stat st = StatOf(l.guarded);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

void SwapFolder(const Layout& l) {
    ::rename(l.own.c_str(), (l.own + ".away").c_str());
    (void)!::symlink(l.secret.c_str(), l.own.c_str());
}

// After the folder moved: the save went on in it, or stopped with the file as it was.
void SavedInTheMovedFolder(const Layout& l, const Ran& run, const std::string& text) {
    SecretUntouched(l);
    const std::string moved = l.own + ".away/victim";
    const std::string now = ReadBytes(moved);
    EXPECT_TRUE(now == AsUnix(text) || (run.status == 1 && now == text)) << run.err;
    if (now == AsUnix(text)) {
        EXPECT_EQ(ReadBytes(moved + ".bak"), text);
    }
}

void LinkInPlace(const Layout& l) {
    ::unlink(l.victim.c_str());
    (void)!::symlink(l.guarded.c_str(), l.victim.c_str());
}

void StoppedAtTheLink(const Layout& l, const Ran& run, const std::string& text) {
    SecretUntouched(l);
    // The attacker acts on an event of its own, and on a loaded machine may only get to it once
    // the save is done: then the save had the file to itself and completed, its .bak whole.
    if (run.status == 0 && run.err.empty()) {
        EXPECT_EQ(ReadBytes(l.victim + ".bak"), text);
        EXPECT_FALSE(Exists(l.victim + ".tolvane-unsaved"));
        return;
    }
    EXPECT_EQ(run.status, 1);
    // Caught between the attacker's unlink and its link, the name was simply gone.
    const bool told =
        run.err.find("replaced by a link to \"" + l.guarded + "\"") != std::string::npos ||
        run.err.find("deleted by another program") != std::string::npos;
    EXPECT_TRUE(told) << run.err;
    // Where the save got as far as the new text, it is kept beside, and said so.
    const std::string unsaved = l.victim + ".tolvane-unsaved";
    if (Exists(unsaved)) {
        EXPECT_EQ(ReadBytes(unsaved), AsUnix(text));
        EXPECT_NE(run.err.find(unsaved), std::string::npos) << run.err;
    }
}

const char kTheirs[] = "their version\n";

void RenameTheirsOver(const Layout& l) {
    ::rename((l.own + "/theirs").c_str(), l.victim.c_str());
}

void BothVersionsKept(const Layout& l, const Ran& run, const std::string& text) {
    const std::string unsaved = l.victim + ".tolvane-unsaved";
    EXPECT_EQ(ReadBytes(l.victim), kTheirs) << "the other program's version is lost";
    EXPECT_EQ(ReadBytes(l.victim + ".bak"), text);
    // As at the link: an attacker that gets to its rename only once the save is done put its
    // version over the saved one, which was whole until then; nothing is kept beside.
    if (run.status == 0 && run.err.empty()) {
        EXPECT_FALSE(Exists(unsaved));
        return;
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(ReadBytes(unsaved), AsUnix(text)) << "the converted text is lost";
    EXPECT_NE(run.err.find(l.victim + ":"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\"" + unsaved + "\""), std::string::npos) << run.err;
}

class Races : public ::testing::TestWithParam<RaceCase> {};

TEST_P(Races, NothingOutsideTheFolderChangesAndNoVersionIsLost) {
    const RaceCase& c = GetParam();
    const bool root = ::geteuid() == 0;
    if (c.saver_is_root && !root) GTEST_SKIP() << "needs root and a second user";
    const std::string text = BigPcText();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TempFolder base;
        const int attacker = root ? kNobody : -1;
        const Layout l = Make(base, attacker, text, c.sticky);
        WriteBytes(l.own + "/theirs", kTheirs);
        if (attacker >= 0) (void)!::chown((l.own + "/theirs").c_str(), attacker, attacker);
        const pid_t pid =
            StartAttacker(l.own, c.trigger, c.events, c.count, attacker, [&] { c.act(l); });
        ASSERT_GT(pid, 0);
        const Ran run = Convert({"--unix", l.victim}, c.saver_is_root ? -1 : attacker);
        ASSERT_EQ(Finish(pid), 0) << "the attacker never saw its moment: " << run.err;
        c.check(l, run, text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Races,
    ::testing::Values(
        RaceCase{"FolderSwappedForALinkWhenTheBackupAppears", true, false, "victim.bak",
                 IN_CREATE | IN_MOVED_TO, 1, SwapFolder, SavedInTheMovedFolder},
        // The read is the first open; the save's own opens follow.
        RaceCase{"FolderSwappedForALinkWhenTheSaveOpensTheFile", true, false, "victim", IN_OPEN, 2,
                 SwapFolder, SavedInTheMovedFolder},
        RaceCase{"FolderSwappedForALinkAfterTheRead", true, false, "victim", IN_CLOSE_NOWRITE, 1,
                 SwapFolder, SavedInTheMovedFolder},
        RaceCase{"VersionRenamedOverWhenTheBackupAppears", true, false, "victim.bak",
                 IN_CREATE | IN_MOVED_TO, 1, RenameTheirsOver, BothVersionsKept},
        RaceCase{"VersionRenamedOverByTheUsersOtherProgram", false, false, "victim.bak",
                 IN_CREATE | IN_MOVED_TO, 1, RenameTheirsOver, BothVersionsKept},
        RaceCase{"NameSwappedForALinkInAStickyFolderAfterTheRead", true, true, "victim",
                 IN_CLOSE_NOWRITE, 1, LinkInPlace, StoppedAtTheLink},
        RaceCase{"NameSwappedForALinkInAStickyFolderWhenTheBackupAppears", true, true, "victim.bak",
                 IN_CREATE | IN_MOVED_TO, 1, LinkInPlace, StoppedAtTheLink}),
    [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvane::testing
