#include "document/file_identity.h"

#include "document/failure.h"

namespace tolvane {

FileIdentity IdentityOfInfo(const os::FileInfo& info) {
    FileIdentity id;
    id.device = info.device;
    id.inode = info.inode;
    id.size = info.size;
    id.mtime_ns = info.mtime_ns;
    id.ctime_ns = info.ctime_ns;
    id.owner = info.owner;
    id.group = info.group;
    id.mode = info.mode;
    return id;
}

FileIdentity IdentityOfOpenFile(const os::File& file) {
    os::FileInfo info;
    if (const os::Error err = file.Info(&info)) ThrowIoFailure(err, "");
    return IdentityOfInfo(info);
}

std::optional<FileIdentity> IdentityOfFile(const std::string& name) {
    os::FileInfo info;
    if (os::InfoOfPath(name, true, &info) != 0) return std::nullopt;
    return IdentityOfInfo(info);
}

}  // namespace tolvane
