// Interposes calls of the code linked into this test executable; everything else goes to the C
// library's own functions.
#include "tests/fault_shim.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>

namespace tolvane::testing {

// Compared by value inside Matches, so a pattern whose text equals this one picks the
// temporary-file rule.
const char kTemporaryFile[] = "<temporary>";
// Read by the open() wrapper below; null turns the check off.
const char* fail_open_of = nullptr;
int open_passes = 0;

namespace {

// One slot per Call value, indexed by the enum: null or the newest live Fault of that kind.
Fault* live[7] = {};

Fault*& Live(Call call) {
    return live[static_cast<int>(call)];
}

// Suffix match on the name; an empty pattern matches every name, since every name ends in "".
bool Matches(const std::string& pattern, const std::string& name) {
    const auto ends = [&](const std::string& tail) {
        return name.size() >= tail.size() &&
               name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    // An unnamed file shows as "/folder/#inode (deleted)"; a named one ends in ".tmp".
    if (pattern == kTemporaryFile) return ends(" (deleted)") || ends(".tmp");
    return ends(pattern);
}

}  // namespace

// Pushes the new fault on top of its call's slot, remembering the one it covers.
Fault::Fault(Call call, int err, std::string file, long after, int times)
    : call_(call),
      err_(err),
      file_(std::move(file)),
      after_(after),
      times_(times),
      previous_(Live(call)) {
    Live(call) = this;
}

// Gives the slot back to the covered fault only while this one is still the newest of its kind.
Fault::~Fault() {
    if (Live(call_) == this) Live(call_) = previous_;
}

// A write costs its byte count, every other call costs 1. With after_ 100, a 60-byte write passes
// (after_ 40); the next 60-byte write passes cut to 40 bytes (after_ 0); the one after that fails.
// A negative times_ is never decremented, so it fails for the fault's whole life.
bool Fault::Strikes(const std::string& name, long bytes, long* allowed) {
    *allowed = bytes;
    if (!Matches(file_, name)) return false;
    const long cost = call_ == Call::Write ? bytes : 1;
    if (after_ >= cost) {
        after_ -= cost;
        return false;
    }
    if (after_ > 0) {
        *allowed = after_;  // a short write first, as a disk running full gives
        after_ = 0;
        return false;
    }
    if (times_ == 0) return false;
    if (times_ > 0) --times_;
    ++failures_;
    return true;
}

}  // namespace tolvane::testing

namespace {

using tolvane::testing::Call;
using tolvane::testing::Live;

// RTLD_NEXT finds the next definition of `name` after this executable, the C library's, which the
// wrappers call through to.
template <class Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

// Reads the descriptor's /proc link; readlink adds no terminator, so the string is built from the
// returned length. On failure the name is empty and only an empty pattern matches it.
std::string NameOf(int fd) {
    char link[4096];
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link);
    return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
}

// Whether `call` on `name` fails now; sets errno when it does.
bool Fails(Call call, const std::string& name, long bytes = 1, long* allowed = nullptr) {
    long dummy = 0;
    tolvane::testing::Fault* fault = Live(call);
    if (fault == nullptr) {
        if (allowed != nullptr) *allowed = bytes;
        return false;
    }
    if (!fault->Strikes(name, bytes, allowed != nullptr ? allowed : &dummy)) return false;
    // kKilled ends the process at this very call, before it reaches the C library.
    if (FaultErrno(*fault) == tolvane::testing::kKilled) ::raise(SIGKILL);
    errno = FaultErrno(*fault);
    return true;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    // Without a write fault the /proc lookup is skipped.
    if (Live(Call::Write) == nullptr) return real(fd, data, size);
    long allowed = 0;
    if (Fails(Call::Write, NameOf(fd), static_cast<long>(size), &allowed)) return -1;
    // A short write hands the C library only `allowed` bytes; without a fault `allowed` is the
    // whole size.
    return real(fd, data, std::min(size, static_cast<size_t>(allowed)));
}

extern "C" int fsync(int fd) {
    static const auto real = Next<int (*)(int)>("fsync");
    if (Live(Call::Fsync) != nullptr && Fails(Call::Fsync, NameOf(fd))) return -1;
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    // The name is "from\nto", so a pattern matched at its end picks out the name the rename
    // creates.
    if (Live(Call::Rename) != nullptr && Fails(Call::Rename, std::string(from) + "\n" + to))
        return -1;
    return real(from, to);
}

// The name `name` has relative to the folder open as `dir`.
static std::string NameAt(int dir, const char* name) {
    // With AT_FDCWD a relative name stays relative, as given.
    if (dir == AT_FDCWD || name[0] == '/') return name;
    if (std::strcmp(name, ".") == 0) return NameOf(dir);
    return NameOf(dir) + "/" + name;
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept {
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    if (Live(Call::Rename) != nullptr &&
        Fails(Call::Rename, NameAt(from_dir, from) + "\n" + NameAt(to_dir, to))) {
        return -1;
    }
    return real(from_dir, from, to_dir, to);
}

extern "C" int linkat(int from_dir, const char* from, int to_dir, const char* to,
                      int flags) noexcept {
    static const auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    // Only the name the link creates is matched.
    if (Live(Call::Linkat) != nullptr && Fails(Call::Linkat, NameAt(to_dir, to))) return -1;
    return real(from_dir, from, to_dir, to, flags);
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) noexcept {
    static const auto real = Next<int (*)(int, uid_t, gid_t)>("fchown");
    if (Live(Call::Fchown) != nullptr && Fails(Call::Fchown, NameOf(fd))) return -1;
    return real(fd, owner, group);
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size,
                         int flags) noexcept {
    static const auto real = Next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
    if (Live(Call::Fsetxattr) != nullptr && Fails(Call::Fsetxattr, NameOf(fd))) return -1;
    return real(fd, name, value, size, flags);
}

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    // The mode is read from the variable arguments only with O_CREAT or O_TMPFILE, the cases where
    // the caller passes one; O_TMPFILE is tested with its full mask because it contains the
    // O_DIRECTORY bit.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    using namespace tolvane::testing;
    // Exact match on the path; the post-decrement lets open_passes opens through first: with 2,
    // the first two pass (2 to 1, 1 to 0) and the third fails.
    if (fail_open_of != nullptr && std::strcmp(path, fail_open_of) == 0 && open_passes-- <= 0) {
        errno = EACCES;
        return -1;
    }
    // Only opens of an unnamed file meet the OpenUnnamed fault, matched on the folder's path.
    if ((flags & O_TMPFILE) == O_TMPFILE && Live(Call::OpenUnnamed) != nullptr &&
        Fails(Call::OpenUnnamed, path)) {
        return -1;
    }
    static const auto real = Next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    using namespace tolvane::testing;
    // The folder is resolved through `dir`, as the open() wrapper would see it.
    if ((flags & O_TMPFILE) == O_TMPFILE && Live(Call::OpenUnnamed) != nullptr &&
        Fails(Call::OpenUnnamed, NameAt(dir, path))) {
        return -1;
    }
    static const auto real = Next<int (*)(int, const char*, int, ...)>("openat");
    return real(dir, path, flags, mode);
}
