#include "document/file_identity.h"

#include <sys/stat.h>

#include <cerrno>

#include "document/io_failure.h"

namespace tolvane {

namespace {

FileIdentity FromStat(const struct stat& st) {
    FileIdentity id;
    id.device = static_cast<std::uint64_t>(st.st_dev);
    id.inode = static_cast<std::uint64_t>(st.st_ino);
    id.size = static_cast<std::int64_t>(st.st_size);
    id.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

}  // namespace

FileIdentity IdentityOfOpenFile(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) ThrowIoFailure(errno, "");
    return FromStat(st);
}

std::optional<FileIdentity> IdentityOfFile(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return std::nullopt;
    return FromStat(st);
}

}  // namespace tolvane
