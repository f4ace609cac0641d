#pragma once

// Internal to document/: what a file carries besides its bytes, and how a new file takes it on.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {

struct FileMetadata {
    struct stat st {};
    // Every extended attribute we could list, ACLs (system.posix_acl_access) included.
    std::vector<std::pair<std::string, std::string>> xattrs;
    // False when some attribute could not be read: a copy would silently lack it.
    bool xattrs_complete = true;
    // The file attributes of FS_IOC_GETFLAGS, where the file system has them.
    std::optional<int> flags;
};

FileMetadata ReadMetadata(int fd, const std::string& name);

// Gives the new file `fd` everything `original` has. False when any of it could not be carried
// over; the file is then no faithful replacement. Call after the text is written: writing clears
// set-id bits and file capabilities.
bool TakeOnAll(int fd, const FileMetadata& original);

// Makes the new or reused file `fd`, about to hold a copy of `original`'s bytes, grant nobody
// more than `original` does: owner, group, ACL and attributes as far as they can be carried
// over, the group and other bits dropped where they cannot be protected, no set-id bits or
// capabilities. False when that cannot be made sure of (the file belongs to someone else).
bool GrantNoMore(int fd, const FileMetadata& original);

}  // namespace tolvane
