#pragma once

#include <optional>
#include <string>

#include "os/file.h"

namespace tolvane {

// What tells one version of a file from another without reading it: a file replaced, changed or
// truncated by another program since we read or wrote it has a different identity. Its device,
// inode, size, modification and change time (which no user can set: a change whose modification
// time was put back shows there) tell it; its owner, group and mode are what the version carried,
// to recreate it with if it is deleted. Any change of those moves the change time, so they need
// no comparing of their own, nor do the type and the link count.
struct FileIdentity : os::FileInfo {
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && mtime_ns == o.mtime_ns &&
               ctime_ns == o.ctime_ns;
    }
    bool operator!=(const FileIdentity& o) const { return !(*this == o); }
    // The same bytes as far as the file can tell: the change time also moves when the file is
    // renamed, linked, unlinked or its mode changed, none of which touches what a reader read.
    bool SameContents(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && mtime_ns == o.mtime_ns;
    }
};

FileIdentity IdentityOfInfo(const os::FileInfo& info);
// The identity of the open `file`.
FileIdentity IdentityOfOpenFile(const os::File& file);
// The identity of the file `name` names, links followed; nothing when there is none.
std::optional<FileIdentity> IdentityOfFile(const std::string& name);

}  // namespace tolvane
