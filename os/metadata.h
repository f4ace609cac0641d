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
    FileInfo info;  // owner, group and mode among them
    // Every extended attribute we could list, ACLs (system.posix_acl_access) included.
    std::vector<std::pair<std::string, std::string>> xattrs;
    // False when some attribute could not be read: a copy would silently lack it.
    bool xattrs_complete = true;
    // The file attributes of FS_IOC_GETFLAGS, where the file system has them.
    std::optional<int> flags;
};

Error ReadMetadata(const File& file, Metadata* meta);
// The same where `info` is the file's as it is now (its InfoAtOpen, nothing done with it since).
Error ReadMetadata(const File& file, const FileInfo& info, Metadata* meta);

// Gives the new `file` everything `original` has. False when any of it could not be carried
// over; the file is then no faithful replacement. Call after the text is written: writing clears
// set-id bits and file capabilities.
bool TakeOnAll(const File& file, const Metadata& original);

// Makes the new or reused `file`, about to hold a copy of `original`'s bytes, grant nobody more
// than `original` does: owner, group, ACL and attributes as far as they can be carried over, the
// group and other bits dropped where they cannot be protected, no set-id bits or capabilities.
// False when that cannot be made sure of (the file belongs to someone else).
bool GrantNoMore(const File& file, const Metadata& original);

// Gives the new `file` `owner`, `group` and `mode` as far as the effective user may: another
// owner only where allowed, another group only if the user is in it (otherwise the group bits
// are dropped, so that no stranger's group gains access). False when anything was left off.
bool GiveOwnerAndMode(const File& file, std::uint32_t owner, std::uint32_t group,
                      std::uint32_t mode);

// Sets the file's modification time to `mtime_ns` (nanoseconds since 1970); its access time
// stays.
Error SetModificationTime(const File& file, std::int64_t mtime_ns);

// A marker that travels with the file itself: an extended attribute `name` (Linux: in the
// "user." space). ENOTSUP where the file system keeps none.
Error SetAttribute(const File& file, const std::string& name, const std::string& value);
Error RemoveAttribute(const File& file, const std::string& name);
bool HasAttribute(const File& file, const std::string& name);

}  // namespace tolvane::os
