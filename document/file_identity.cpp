/*
 * Builds FileIdentity values from os::FileInfo, taken either from an open file or from a path with
 * links followed.
 */
#include "document/file_identity.h"

#include "document/failure.h"

namespace tolvane {

FileIdentity IdentityOfInfo(const os::FileInfo& info) {
    return FileIdentity{info};
}

FileIdentity IdentityOfOpenFile(const os::File& file) {
    os::FileInfo info;
    if (const os::Error err = file.Info(&info)) ThrowIoFailure(err, "");
    return IdentityOfInfo(info);
}

std::optional<FileIdentity> IdentityOfFile(const std::string& name) {
    os::FileInfo info;
    // Any failed lookup gives nothing, not only a missing file.
    if (os::InfoOfPath(name, true, &info) != 0) return std::nullopt;
    return IdentityOfInfo(info);
}

}  // namespace tolvane
