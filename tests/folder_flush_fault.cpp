// Preloaded into a program run by a test: the first flush of a folder or a file system works,
// every later one fails with EIO, as on a disk that fails once the ".bak" (or a batch's staged
// group) is on it and the renames follow. Files flush as usual.
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<int> folder_flushes{0};

bool Fails() {
    if (folder_flushes++ == 0) return false;
    errno = EIO;
    return true;
}

template <typename Call>
Call Real(const char* name) {
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && Fails()) return -1;
    static const auto real = Real<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int syncfs(int fd) {
    if (Fails()) return -1;
    static const auto real = Real<int (*)(int)>("syncfs");
    return real(fd);
}
