#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/file_format.h"

namespace tolvane::testing {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
// Open to every user, so that a test can act in it as an unprivileged one.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // The names in the folder, sorted, "." and ".." left out.
    std::vector<std::string> Names() const { return NamesOf(path_); }
    static std::vector<std::string> NamesOf(const std::string& folder);

private:
    std::string path_;
};

void WriteBytes(const std::string& name, const std::string& bytes);
std::string ReadBytes(const std::string& name);
bool Exists(const std::string& name);

// Runs `body` in a child process and returns what it returned, or "exception: <what>" when it
// threw. `uid` other than -1 makes the child that user first; root ignores permission bits.
std::string RunInChild(const std::function<std::string()>& body, int uid = -1);

// Waits for the child process `child` and returns its wait status; one still running after
// `seconds` is killed and gives -1, so that a hang fails instead of stalling the suite. `tick`,
// when given, runs between looks, every few milliseconds.
int WaitOrKill(int child, int seconds, const std::function<void()>& tick = nullptr);

// For a child process that acts on a moment of another process's file work: watches `folder`
// for the inotify `events`, writes one byte to the descriptor `ready` once it watches, and at the
// `count`-th of them on the file `name` runs `act` and exits with 0 (3: no watch could be set up,
// 4: the watch ended first).
[[noreturn]] void WatchThenAct(const std::string& folder, const std::string& name,
                               std::uint32_t events, int count, int ready,
                               const std::function<void()>& act);

// At least `bytes` bytes of text, `line` after line.
std::string Lines(std::size_t bytes, const std::string& line);

// A file renamed over by another version while it is read: the version opened, the one put over
// it, and the format of the one opened, which the load must give.
struct ReplacedCase {
    const char* what;
    std::string first, replacement;
    FileFormat format;
};
// Unix replaced by PC and PC by Unix, each version `bytes` long or a line more.
std::vector<ReplacedCase> ReplacedCases(std::size_t bytes);

// Whether a `git` program can be run here; the tests of git attributes skip without one.
bool GitInstalled();
// Runs git with `args` in `folder` (no shell), with a name and address for commits; raises
// std::runtime_error when it fails.
void Git(const std::string& folder, const std::vector<std::string>& args);
// A git work tree in `folder`, with `gitattributes` as its .gitattributes.
void MakeGitWorkTree(const std::string& folder, const std::string& gitattributes);

// The user to run a permission test as: nobody when we are root, who ignores permission bits,
// else ourselves (-1), already bound by them.
int Unprivileged();

// Things in `folder` that are no regular file, for the refusals: a FIFO "fifo", a bound socket
// "socket", a link "link to fifo" to the FIFO, a folder "dir" and a link "device" to /dev/null.
// The socket stays bound while this lives. Raises std::runtime_error where one cannot be made.
class SpecialFiles {
public:
    explicit SpecialFiles(const TempFolder& folder);
    ~SpecialFiles();
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;

    std::string fifo, socket, link_to_fifo, dir, device;

private:
    int socket_fd_ = -1;
};

// A tmpfs of `bytes` mounted on `path` for the fixture's life; mounted() is false where this
// machine does not allow it.
class SmallDisk {
public:
    SmallDisk(const std::string& path, long bytes);
    ~SmallDisk();
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

}  // namespace tolvane::testing
