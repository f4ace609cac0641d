// Interposes read() for the code linked into this test executable; while no ReadFault lives,
// every call goes straight to the C library.
#include "tests/read_fault_shim.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace tolvane::testing {

namespace {
// The newest living ReadFault; each constructor pushes itself and keeps the one before in
// previous_, so only the newest acts on reads.
ReadFault* live_fault = nullptr;
// The same kind of stack for ReadHook, independent of the fault one.
ReadHook* live_hook = nullptr;
}  // namespace

ReadFault::ReadFault(const std::string& file, off_t offset, int err)
    : offset_(offset), err_(err), previous_(live_fault) {
    struct stat st {};
    // The file is looked up before live_fault changes, so a throw leaves the stack as it was.
    if (::stat(file.c_str(), &st) != 0) throw std::runtime_error("ReadFault: no file " + file);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    live_fault = this;
}

ReadFault::~ReadFault() {
    // The previous one comes back only when this is the newest.
    if (live_fault == this) live_fault = previous_;
}

ssize_t ReadFault::Allow(int fd, size_t count) {
    struct stat st {};
    // The file is known by its identity, so every name and every open of it is caught alike.
    if (::fstat(fd, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) {
        return static_cast<ssize_t>(count);
    }
    // The position is taken from the descriptor's own offset.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    // A position that cannot be read also counts as a failure.
    if (at < 0 || at >= offset_) {
        ++failures_;
        errno = err_;
        return -1;
    }
    // With offset_ 100, at 60 and count 4096, left is 40, so the read is cut to 40 bytes; the next
    // read starts at 100 and fails with err_.
    const auto left = static_cast<size_t>(offset_ - at);
    return static_cast<ssize_t>(count < left ? count : left);
}

ReadHook::ReadHook(const std::string& file, off_t offset, std::function<void()> action)
    : offset_(offset), action_(std::move(action)), previous_(live_hook) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) throw std::runtime_error("ReadHook: no file " + file);
    device_ = st.st_dev;
    inode_ = st.st_ino;
    live_hook = this;
}

ReadHook::~ReadHook() {
    if (live_hook == this) live_hook = previous_;
}

void ReadHook::Before(int fd) {
    struct stat st {};
    // ran_ makes the action run at most once per hook.
    if (ran_ || ::fstat(fd, &st) != 0 || st.st_dev != device_ || st.st_ino != inode_) return;
    if (::lseek(fd, 0, SEEK_CUR) < offset_) return;
    ran_ = true;
    action_();
}

}  // namespace tolvane::testing

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    using Read = ssize_t (*)(int, void*, size_t);
    // RTLD_NEXT finds the next definition of read, the C library's, and it is looked up once, on
    // the first call.
    static const auto real = reinterpret_cast<Read>(::dlsym(RTLD_NEXT, "read"));
    using tolvane::testing::live_fault;
    using tolvane::testing::live_hook;
    // The hook runs before the fault check and the real read, so its action can change the file
    // that this very read then sees.
    if (live_hook != nullptr) live_hook->Before(fd);
    if (live_fault != nullptr) {
        const ssize_t allowed = live_fault->Allow(fd, count);
        // errno was already set by Allow.
        if (allowed < 0) return -1;
        count = static_cast<size_t>(allowed);
    }
    return real(fd, buffer, count);
}
