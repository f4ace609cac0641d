// Linux only: extended attributes and FS_IOC file flags; owner and mode are POSIX.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "os/metadata.h"
#include "os/posix.h"

namespace tolvane::os {

namespace {

const char kCapabilities[] = "security.capability";

// The owner and group of `file` now: those it was made with where it is a new one.
bool OwnerNow(const File& file, FileInfo* info) {
    if (const FileInfo* made = Native::MadeWith(file)) {
        *info = *made;
        return true;
    }
    struct stat st {};
    if (::fstat(Native::Fd(file), &st) != 0) return false;
    *info = InfoFromStat(st);
    return true;
}

// The attribute names of `fd`; nothing where the file system keeps none.
std::optional<std::vector<std::string>> ListNames(int fd) {
    // Most files have no attribute or a few short ones: one call with room for them, and the size
    // asked for only where they do not fit.
    std::vector<char> names(1024);
    for (;;) {
        const ssize_t got = ::flistxattr(fd, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno == ENOTSUP) return std::vector<std::string>{};
        if (errno != ERANGE) return std::nullopt;  // ERANGE: more than fits, or grew meanwhile
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP ? std::optional(std::vector<std::string>{}) : std::nullopt;
        names.resize(static_cast<std::size_t>(size) + 1024);
    }
    std::vector<std::string> result;
    for (std::size_t start = 0; start < names.size();) {
        const std::string name(names.data() + start);
        start += name.size() + 1;
        if (!name.empty()) result.push_back(name);
    }
    return result;
}

std::optional<std::string> ValueOf(int fd, const std::string& name) {
    for (;;) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string value(static_cast<std::size_t>(size), '\0');
        const ssize_t got = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return value;
        }
        if (errno != ERANGE) return std::nullopt;
    }
}

std::optional<int> FlagsOf(int fd) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) return std::nullopt;
    return flags;
}

// Sets `wanted` attributes on `fd` and removes those it has beyond them (a default ACL or label
// the folder gave it). False when any of that failed.
bool MatchAttributes(int fd, const std::vector<std::pair<std::string, std::string>>& wanted) {
    bool all = true;
    for (const auto& [name, value] : wanted) {
        if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) all = false;
    }
    const auto present = ListNames(fd);
    if (!present) return false;
    for (const auto& name : *present) {
        const bool is_wanted =
            std::any_of(wanted.begin(), wanted.end(),
                        [&](const auto& attribute) { return attribute.first == name; });
        if (!is_wanted && ::fremovexattr(fd, name.c_str()) != 0) all = false;
    }
    return all;
}

// Only the attributes a user can change count: others (extents, inline data) belong to how the
// file system stores the file, not to the file. `drop` are left off the copy.
bool MatchFlags(int fd, std::optional<int> wanted, int drop = 0) {
    if (!wanted) return true;
    const auto now = FlagsOf(fd);
    if (!now) return false;
    const int mask = FS_FL_USER_MODIFIABLE & ~drop;
    if ((*now & mask) == (*wanted & mask)) return true;
    int flags = (*now & ~mask) | (*wanted & mask);
    return ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
}

}  // namespace

Error ReadMetadata(const File& file, Metadata* meta) {
    struct stat st {};
    if (::fstat(Native::Fd(file), &st) != 0) return errno;
    return ReadMetadata(file, InfoFromStat(st), meta);
}

Error ReadMetadata(const File& file, const FileInfo& info, Metadata* meta) {
    const int fd = Native::Fd(file);
    *meta = Metadata();
    meta->info = info;
    const auto names = ListNames(fd);
    if (!names) {
        meta->xattrs_complete = false;
    } else {
        for (const auto& attribute : *names) {
            auto value = ValueOf(fd, attribute);
            if (value) {
                meta->xattrs.emplace_back(attribute, std::move(*value));
            } else if (errno != ENODATA) {
                meta->xattrs_complete = false;  // ENODATA: removed since the listing
            }
        }
    }
    meta->flags = FlagsOf(fd);
    return 0;
}

bool TakeOnAll(const File& file, const Metadata& original) {
    const int fd = Native::Fd(file);
    // A new file usually has its owner and group already; giving them again would cost a write
    // of its inode for nothing.
    FileInfo made;
    if (!OwnerNow(file, &made)) return false;
    if ((made.owner != original.info.owner || made.group != original.info.group) &&
        ::fchown(fd, original.info.owner, original.info.group) != 0)
        return false;
    if (!original.xattrs_complete || !MatchAttributes(fd, original.xattrs)) return false;
    // After the owner: a change of owner clears set-id bits.
    if (::fchmod(fd, original.info.mode) != 0) return false;
    if (!MatchFlags(fd, original.flags)) return false;
    // The kernel drops a set-group-id bit it does not allow without a word; the owner, the group
    // and the other bits are as the calls that succeeded set them.
    if ((original.info.mode & S_ISGID) == 0) return true;
    struct stat now {};
    return ::fstat(fd, &now) == 0 && now.st_uid == original.info.owner &&
           now.st_gid == original.info.group && (now.st_mode & 07777) == original.info.mode;
}

bool GrantNoMore(const File& file, const Metadata& original) {
    const int fd = Native::Fd(file);
    mode_t mode = original.info.mode & 0777;
    // Owner and group as asked for, by what the file was made with or by a chown that worked:
    // then nothing is left to look at afterwards.
    const FileInfo* made = Native::MadeWith(file);
    bool owned_as_asked =
        made != nullptr && made->owner == original.info.owner && made->group == original.info.group;
    if (!owned_as_asked) {
        owned_as_asked = ::fchown(fd, original.info.owner, original.info.group) == 0;
        if (!owned_as_asked && ::fchown(fd, static_cast<uid_t>(-1), original.info.group) != 0)
            mode &= ~static_cast<mode_t>(070);  // the group is someone else's
    }
    auto wanted = original.xattrs;
    wanted.erase(
        std::remove_if(wanted.begin(), wanted.end(),
                       [](const auto& attribute) { return attribute.first == kCapabilities; }),
        wanted.end());
    // Without the ACL or a security label the group and other bits say too little.
    if (!original.xattrs_complete || !MatchAttributes(fd, wanted))
        mode &= ~static_cast<mode_t>(077);
    if (::fchmod(fd, mode) != 0) return false;
    // Attributes other than access are nice to keep; immutable or append-only would stop the next
    // save.
    (void)MatchFlags(fd, original.flags, FS_IMMUTABLE_FL | FS_APPEND_FL);
    // The mode is exactly `mode` after the chmod, and owner and group are the original's.
    if (owned_as_asked) return true;

    struct stat now {};
    if (::fstat(fd, &now) != 0) return false;
    const bool owner_ok = now.st_uid == original.info.owner || now.st_uid == ::geteuid();
    const bool group_ok = now.st_gid == original.info.group || (now.st_mode & 070) == 0;
    const bool bits_ok = (now.st_mode & 0777 & ~mode) == 0;
    return owner_ok && group_ok && bits_ok;
}

bool GiveOwnerAndMode(const File& file, std::uint32_t owner, std::uint32_t group,
                      std::uint32_t mode) {
    const int fd = Native::Fd(file);
    bool all = true;
    mode_t bits = mode & 07777;
    if (::fchown(fd, owner, group) != 0) {
        all = false;
        if (::fchown(fd, static_cast<uid_t>(-1), group) != 0) bits &= ~static_cast<mode_t>(02070);
        bits &= ~static_cast<mode_t>(04000);  // set-user-id for someone who is not its owner
    }
    return ::fchmod(fd, bits) == 0 && all;
}

Error SetAttribute(const File& file, const std::string& name, const std::string& value) {
    return ::fsetxattr(Native::Fd(file), name.c_str(), value.data(), value.size(), 0) == 0 ? 0
                                                                                           : errno;
}

Error RemoveAttribute(const File& file, const std::string& name) {
    return ::fremovexattr(Native::Fd(file), name.c_str()) == 0 ? 0 : errno;
}

bool HasAttribute(const File& file, const std::string& name) {
    return ::fgetxattr(Native::Fd(file), name.c_str(), nullptr, 0) >= 0;
}

Error SetModificationTime(const File& file, std::int64_t mtime_ns) {
    timespec times[2]{};
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(mtime_ns / 1000000000);
    times[1].tv_nsec = static_cast<long>(mtime_ns % 1000000000);
    if (times[1].tv_nsec < 0) times[1].tv_sec -= 1, times[1].tv_nsec += 1000000000;
    return ::futimens(Native::Fd(file), times) == 0 ? 0 : errno;
}

}  // namespace tolvane::os
