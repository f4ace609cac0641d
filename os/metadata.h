#pragma once

// What a file carries besides its bytes, and how a new file takes it on. The extended attributes
// (ACLs among them) and the file attribute flags are Linux's; elsewhere they stay empty.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/error.h"
#include "os/file.h"

namespace tolvane::os {

struct Metadata {
    FileInfo info;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0;  // the permission bits, set-id and sticky bits included (07777)
    // Every extended attribute we could list, ACLs (system.posix_acl_access) included.
    std::vector<std::pair<std::string, std::string>> xattrs;
    // False when some attribute could not be read: a copy would silently lack it.
    bool xattrs_complete = true;
    // The file attributes of FS_IOC_GETFLAGS, where the file system has them.
    std::optional<int> flags;
};

Error ReadMetadata(const File& file, Metadata* meta);

// Gives the new `file` everything `original` has. False when any of it could not be carried
// over; the file is then no faithful replacement. Call after the text is written: writing clears
// set-id bits and file capabilities.
bool TakeOnAll(const File& file, const Metadata& original);

// Makes the new or reused `file`, about to hold a copy of `original`'s bytes, grant nobody more
// than `original` does: owner, group, ACL and attributes as far as they can be carried over, the
// group and other bits dropped where they cannot be protected, no set-id bits or capabilities.
// False when that cannot be made sure of (the file belongs to someone else).
bool GrantNoMore(const File& file, const Metadata& original);

}  // namespace tolvane::os
