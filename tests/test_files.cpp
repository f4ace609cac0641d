/*
 * Test helpers that work on real files and processes: a temporary folder removed recursively,
 * byte-exact reads and writes, child processes that can drop to another user, waits with a
 * deadline, an inotify watcher that acts at a chosen event, git runs, and fixtures for special
 * files and a small tmpfs. TempFolder's destructor cleans up whatever the other helpers and
 * fixtures created inside it. RunInChild and RunGit both fork, and both wait for the child before
 * returning; WatchThenAct is meant to run inside a forked child, which WaitOrKill then reaps.
 */
#include "tests/test_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace tolvane::testing {

namespace {

void RemoveTree(const std::string& path) {
    struct stat st {};
    // lstat does not follow links, so a link is unlinked rather than its target being entered.
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        if (DIR* dir = ::opendir(path.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") RemoveTree(path + "/" + name);
            }
            ::closedir(dir);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

}  // namespace

TempFolder::TempFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tolvane-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    ::chmod(path_.c_str(), 0777);
}

TempFolder::~TempFolder() {
    RemoveTree(path_);
}

std::vector<std::string> TempFolder::NamesOf(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    // readdir gives no particular order, so the names are sorted for stable comparisons.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream state is checked after the write, so a failed open and a failed write both throw.
    if (!out) throw std::runtime_error("cannot write fixture " + name);
}

std::string ReadBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    // A marker rather than "" keeps a missing file from comparing equal to an empty one.
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& name) {
    struct stat st {};
    return ::lstat(name.c_str(), &st) == 0;
}

namespace {

// Returns git's exit status, or -1 when the fork fails or git does not exit normally; 127 means it
// could not be started.
int RunGit(const std::string& folder, const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
        ::setenv("GIT_AUTHOR_NAME", "Test", 1), ::setenv("GIT_AUTHOR_EMAIL", "test@example.org", 1);
        ::setenv("GIT_COMMITTER_NAME", "Test", 1);
        ::setenv("GIT_COMMITTER_EMAIL", "test@example.org", 1);
        std::vector<char*> argv{const_cast<char*>("git"), const_cast<char*>("-C"),
                                const_cast<char*>(folder.c_str())};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execvp("git", argv.data());
        ::_exit(127);
    }
    int status = 0;
    // waitpid is retried when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void WatchThenAct(const std::string& folder, const std::string& name, std::uint32_t events,
                  int count, int ready, const std::function<void()>& act) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, folder.c_str(), events) < 0) ::_exit(3);
    (void)!::write(ready, "w", 1);
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(watch, buffer, sizeof buffer);
        if (n <= 0) ::_exit(4);
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Each record is a header plus len bytes of name, so the cursor moves on before the
            // name is used.
            at += sizeof(inotify_event) + event->len;
            // len 0 marks an event on the folder itself; with count 2, act runs at the second
            // event on `name`.
            if (event->len > 0 && name == event->name && --count == 0) {
                act();
                ::_exit(0);
            }
        }
    }
}

std::string Lines(std::size_t bytes, const std::string& line) {
    std::string text;
    while (text.size() < bytes) text += line;
    return text;
}

std::vector<ReplacedCase> ReplacedCases(std::size_t bytes) {
    const std::string unix_text = Lines(bytes, "a line of a Unix file\n");
    const std::string pc_text = Lines(bytes, "a line of a PC file\r\n");
    return {{"Unix replaced by PC", unix_text, pc_text, FileFormat::Unix},
            {"PC replaced by Unix", pc_text, unix_text, FileFormat::PC}};
}

bool GitInstalled() {
    return RunGit(".", {"--version"}) == 0;
}

void Git(const std::string& folder, const std::vector<std::string>& args) {
    if (RunGit(folder, args) != 0) throw std::runtime_error("git failed in " + folder);
}

void MakeGitWorkTree(const std::string& folder, const std::string& gitattributes) {
    Git(folder, {"init", "-q"});
    WriteBytes(folder + "/.gitattributes", gitattributes);
}

int WaitOrKill(int child, int seconds, const std::function<void()>& tick) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // WNOHANG makes waitpid return 0 while the child still runs.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (tick) tick();
        // The deadline is checked after tick, so tick still runs on the last look.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status;
}

std::string RunInChild(const std::function<std::string()>& body, int uid) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        std::string result;
        // Supplementary groups are dropped and the gid is set before setuid, because once the uid
        // is given up the groups can no longer change; the uid doubles as the gid.
        if (uid >= 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)) {
            result = "cannot become user " + std::to_string(uid);
        } else {
            try {
                result = body();
            } catch (const std::exception& failure) {
                result = std::string("exception: ") + failure.what();
            }
        }
        const char* p = result.data();
        std::size_t left = result.size();
        // Writes are repeated until the whole result is in the pipe, since one write may take only
        // part.
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char block[4096];
    ssize_t n;
    // The pipe is drained before waitpid, so a child with more output than the pipe holds cannot
    // block forever; EOF comes once the child exits.
    while ((n = ::read(fds[0], block, sizeof block)) > 0)
        result.append(block, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Output from a child killed by a signal is thrown away.
    if (!WIFEXITED(status)) return "child died";
    return result;
}

int Unprivileged() {
    // Only root gets a different user, because root ignores permission bits.
    return ::geteuid() == 0 ? 65534 : -1;
}

SmallDisk::SmallDisk(const std::string& path, long bytes) : path_(path) {
    ::mkdir(path.c_str(), 0777);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    // Mounting needs privileges; a failure is recorded instead of thrown, and mode=0777 lets any
    // user write there.
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH unmounts even while something in it is still open.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

SpecialFiles::SpecialFiles(const TempFolder& folder)
    : fifo(folder / "fifo"),
      socket(folder / "socket"),
      link_to_fifo(folder / "link to fifo"),
      dir(folder / "dir"),
      device(folder / "device") {
    const auto require = [](bool made, const std::string& what) {
        // strerror(errno) reports the call that failed just before this check.
        if (!made) throw std::runtime_error("cannot make " + what + ": " + std::strerror(errno));
    };
    require(::mkfifo(fifo.c_str(), 0666) == 0, fifo);
    // The relative target "fifo" resolves inside the same folder.
    require(::symlink("fifo", link_to_fifo.c_str()) == 0, link_to_fifo);
    require(::mkdir(dir.c_str(), 0777) == 0, dir);
    require(::symlink("/dev/null", device.c_str()) == 0, device);
    socket_fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    require(socket_fd_ >= 0, socket);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for a terminating NUL; the zeroed address and the copy of at most size-1
    // bytes keep it.
    require(socket.size() < sizeof address.sun_path, socket + " (name too long)");
    socket.copy(address.sun_path, sizeof address.sun_path - 1);
    // bind creates the socket's entry in the folder.
    require(::bind(socket_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0, socket);
}

SpecialFiles::~SpecialFiles() {
    // Closing the socket leaves its entry in the folder for TempFolder to remove.
    if (socket_fd_ >= 0) ::close(socket_fd_);
}

}  // namespace tolvane::testing
