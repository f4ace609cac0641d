// Interposes fsync and rename for the code linked into this test executable; everything else goes
// to the C library's own functions.
#include "tests/fault_shim.h"

#include <cerrno>

#include <dlfcn.h>

namespace tolvane::testing {
int fail_fsync_with = 0;
int fail_rename_with = 0;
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
