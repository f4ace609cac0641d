#pragma once

// Files by name and open files: the only place outside os/ learns what a name stands for and
// moves bytes. Every call that can fail returns an os::Error (0 on success) and never throws.
#include <cstddef>
#include <cstdint>
#include <string>

#include "os/error.h"

namespace tolvane::os {

enum class FileType { Regular, Folder, Link, Other };

// What a file is, without reading it.
struct FileInfo {
    FileType type = FileType::Other;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t links = 0;
    std::int64_t size = 0;
    std::int64_t mtime_ns = 0;
    // The change time (st_ctim): set by the system on every change of bytes or metadata, and by
    // nobody else, so a change whose modification time was put back still shows here.
    std::int64_t ctime_ns = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t mode = 0;  // the permission bits, set-id and sticky bits included (07777)
};

// An open file, closed when the handle goes away. Move-only; the system's handle stays inside
// os/.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool valid() const { return handle_ >= 0; }
    // Closes now and returns the failure of closing, which can be the first news of a failed
    // delayed write (NFS, quotas); an interrupted close counts as done.
    Error Close();

    // Reads up to `size` bytes into `data`, `*got` of them; 0 only at the end of the file.
    // Interruptions are retried.
    Error Read(char* data, std::size_t size, std::size_t* got);
    // Writes all of `size` bytes at the file's offset. A write that makes no progress counts as a
    // full disk (ENOSPC).
    Error WriteAll(const char* data, std::size_t size);
    // Waits until the file's bytes are on the disk. A file with no disk behind it (/proc, /sys)
    // has nothing to flush and succeeds.
    Error Flush();
    Error Info(FileInfo* info) const;
    // What the open found the file to be, for a caller that has done nothing with it since:
    // one look less where nothing in between could change the answer. For a new file of
    // Folder::CreateUnnamed or CreateNew, what it was made with: its owner and group stay so
    // until it is given others. Null for any other file, and for a new one on Windows.
    const FileInfo* InfoAtOpen() const { return at_open_ ? &info_at_open_ : nullptr; }
    // Moves the offset back to the start.
    Error Rewind();
    // Cuts the file to `length` bytes.
    Error Truncate(std::uint64_t length);
    // Takes an exclusive lock on the file, held until this handle closes, without waiting:
    // EWOULDBLOCK where another opening holds one (Linux: flock, whose lock belongs to the
    // opening, not to the process). ENOTSUP where the system keeps no such lock.
    Error TryLock();

private:
    friend struct Native;
    // A descriptor on POSIX; room for a HANDLE elsewhere.
    std::intptr_t handle_ = -1;
    FileInfo info_at_open_;
    bool at_open_ = false;
    // POSIX: the status flags without O_NONBLOCK, still to be set. A regular file opened without
    // waiting reads and writes as it would blocking, so they are set only where a read or a write
    // finds otherwise. -1: nothing to set.
    int blocking_flags_ = -1;
    bool made_ = false;  // POSIX: info_at_open_ is what this opening made the file with
};

// Whether the effective user owns the file; never where the system has no such owner.
bool OwnedByThisUser(const FileInfo& info);

// Whether reading a file opened by OpenForRead waits for data. Regular files never do; a
// pseudo-file that would (/proc/kmsg) fails at once with NoWait.
enum class Waiting { NoWait, AfterOpen };

// Opens `name` (links followed) for reading without ever waiting on the open (a FIFO without a
// writer, a device). Anything but a regular file gives kNotRegularFile, with `*found` saying what
// it was; a socket, which cannot be opened at all, counts as that too.
Error OpenForRead(const std::string& name, Waiting waiting, File* file, FileType* found);

// Opens the existing regular file `name` for writing, without following a link in its last part,
// without emptying it and without waiting. Its type is checked before opening and again on the
// open file, so a name swapped in meanwhile gives EAGAIN; kNotRegularFile with `*found` as above.
Error OpenForWrite(const std::string& name, File* file, FileType* found);

// Opens `name` for reading and writing, no link followed, without waiting; the caller checks
// what it got.
Error OpenForReadWrite(const std::string& name, File* file);

// What `name` stands for; with `follow_links` false a link is described itself.
Error InfoOfPath(const std::string& name, bool follow_links, FileInfo* info);

// The target of the symbolic link `name`, as stored in it.
Error ReadLink(const std::string& name, std::string* target);

// The absolute name of the current folder.
Error CurrentFolder(std::string* folder);
// Makes `name` the current folder.
Error SetCurrentFolder(const std::string& name);

// `name`, which must exist, as the system reaches it: absolute, with "." and ".." and every
// symbolic link on the way resolved (on Windows: made absolute, links left as they are).
Error ResolvedPath(const std::string& name, std::string* resolved);

}  // namespace tolvane::os
