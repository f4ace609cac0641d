#include "document/io_failure.h"

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "document/error_text.h"
#include "document/paths.h"
#include "os/file.h"

namespace tolvane {

IoFailure::IoFailure(int code, int sys_errno)
    : std::runtime_error(IoMessage(code)), code_(code), sys_errno_(sys_errno) {}

IoFailure::IoFailure(int code, int sys_errno, const std::string& message, std::string detail)
    : std::runtime_error(message), code_(code), sys_errno_(sys_errno), detail_(std::move(detail)) {}

IoFailure IoFailure::WithDetail(std::string detail) const {
    IoFailure copy(*this);
    copy.detail_ = std::move(detail);
    return copy;
}

IoFailure IoFailure::OnPath(std::string path) const {
    IoFailure copy(*this);
    copy.path_ = std::move(path);
    return copy;
}

std::string IoFailure::FullText() const {
    if (detail_.empty()) return what();
    return WithFullStop(what()) + "\n" + detail_;
}

std::string IoMessage(int code) {
    switch (code) {
        case 2:
            return "File not found";
        case 3:
            return "Invalid filename";
        case 4:
            return "Too many open files";
        case 5:
            return "File access denied";
        case 100:
            return "Read beyond end of file";
        case 101:
            return "Disk full";
        case 106:
            return "Invalid numeric input";
        default:
            return "I/O error " + std::to_string(code);
    }
}

namespace {

bool IsFolder(const std::string& path) {
    os::FileInfo info;
    return os::InfoOfPath(path, true, &info) == 0 && info.type == os::FileType::Folder;
}

}  // namespace

namespace {

// -1 for an errno that has no code of its own.
int MappedCode(int err, const std::string& path) {
    switch (err) {
        case ENOENT:
            return IsFolder(FolderOf(path)) ? 2 : 3;
        case ENOTDIR:
        case ENAMETOOLONG:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return 5;
        case ENOSPC:
#ifdef EDQUOT  // no quotas on Windows
        case EDQUOT:
#endif
        case EFBIG:
            return 101;
        case EBUSY:
        case ETXTBSY:
        case EWOULDBLOCK:
#if EAGAIN != EWOULDBLOCK  // one number on Linux, two on Windows
        case EAGAIN:
#endif
            return 32;
        default:
            return -1;
    }
}

}  // namespace

void ThrowIoFailure(int err, const std::string& path) {
    const int code = MappedCode(err, path);
    if (code < 0)
        throw IoFailure(IoFailure::kNoCode, err, "I/O error " + std::to_string(err)).OnPath(path);
    throw IoFailure(code, err).OnPath(path);
}

EditorFileFailure CannotOpenFile(const std::string& name, int err) {
    return EditorFileFailure("Cannot open file \"" + FullPath(name) + "\". " + SystemErrorText(err),
                             err);
}

EditorFileFailure CannotCreateFile(const std::string& name, int err) {
    return EditorFileFailure(
        "Cannot create file \"" + FullPath(name) + "\". " + SystemErrorText(err), err);
}

}  // namespace tolvane
