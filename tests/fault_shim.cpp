// Interposes fsync and rename for the code linked into this test executable; everything else goes
// to the C library's own functions.
#include "tests/fault_shim.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>

namespace tolvane::testing {
int fail_fsync_with = 0;
int fail_rename_with = 0;
const char* fail_open_of = nullptr;
int open_passes = 0;
}  // namespace tolvane::testing

namespace {
template <class Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int fsync(int fd) {
    if (tolvane::testing::fail_fsync_with != 0) {
        errno = tolvane::testing::fail_fsync_with;
        return -1;
    }
    static const auto real = Next<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    if (tolvane::testing::fail_rename_with != 0) {
        errno = tolvane::testing::fail_rename_with;
        return -1;
    }
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    using namespace tolvane::testing;
    if (fail_open_of != nullptr && std::strcmp(path, fail_open_of) == 0 && open_passes-- <= 0) {
        errno = EACCES;
        return -1;
    }
    static const auto real = Next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}
