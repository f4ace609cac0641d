#pragma once

// An open folder and the operations relative to it: once open, the folder stays the same one
// whatever happens to its name, and every name below is a single name inside it.
#include <cstdint>
#include <string>
#include <vector>

#include "os/error.h"
#include "os/file.h"

namespace tolvane::os {

// Whether Folder::AddName can give an open file a second name, and whether
// Folder::FlushFileSystem can flush a whole file system at once.
#ifdef _WIN32
constexpr bool kFilesTakeSecondNames = false;
constexpr bool kFileSystemsFlushWhole = false;
#else
constexpr bool kFilesTakeSecondNames = true;
constexpr bool kFileSystemsFlushWhole = true;
#endif

class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool valid() const { return handle_ >= 0; }
    // Which folder this is, as its device and inode: an open folder stays the one it is, so the
    // system is asked once.
    Error Identity(std::uint64_t* device, std::uint64_t* inode) const;

    // A new file with no name in the folder (Linux: O_TMPFILE), open for reading and writing,
    // `mode` as the umask leaves it. EOPNOTSUPP where the file system has no unnamed files or
    // they could not be named later (no /proc).
    Error CreateUnnamed(unsigned mode, File* file) const;
    // A new file named `name`, which must not exist yet (EEXIST), open for reading and writing.
    Error CreateNew(const std::string& name, unsigned mode, File* file) const;
    // Gives the unnamed `file`, made by CreateUnnamed of this folder, the name `name`, which must
    // not exist yet.
    Error LinkUnnamed(const File& file, const std::string& name) const;
    // Gives the open regular `file`, which has a name already, the name `name` too (a hard link),
    // which must not exist yet. EOPNOTSUPP where files cannot be linked through their handle
    // (Windows); the file system's own refusal (EPERM, EMLINK) as it comes.
    Error AddName(const File& file, const std::string& name) const;
    // Renames `from` to `to`, both in this folder, replacing what has the name `to`.
    Error Rename(const std::string& from, const std::string& to) const;
    Error Remove(const std::string& name) const;
    Error InfoOf(const std::string& name, bool follow_links, FileInfo* info) const;
    // OpenForRead, OpenForWrite, OpenForReadWrite and ReadLink of file.h for a name in this
    // folder. None follows a link in `name`: OpenForRead and OpenForWrite give kNotRegularFile
    // with `*found` Link; reading waits as a regular file does (Waiting::AfterOpen).
    Error OpenForRead(const std::string& name, File* file, FileType* found) const;
    Error OpenForWrite(const std::string& name, File* file, FileType* found) const;
    // The same where the caller has just looked at `name` (links not followed) and found
    // `looked`: that look stands for the one before the open.
    Error OpenForWrite(const std::string& name, const FileInfo& looked, File* file,
                       FileType* found) const;
    Error OpenForReadWrite(const std::string& name, File* file) const;
    Error ReadLink(const std::string& name, std::string* target) const;
    // Waits until the folder's entries are on the disk, so that a rename in it survives a power
    // cut. File systems that cannot flush a folder count as success.
    Error Flush() const;
    // Waits until every file of the folder's file system is on the disk, so that many files
    // written one after the other need one flush (Linux: syncfs). ENOTSUP where the system has no
    // such call: the caller flushes each file.
    Error FlushFileSystem() const;
    // The names in the folder, "." and ".." left out. ENOTSUP where the folder cannot be read
    // through its handle.
    Error Names(std::vector<std::string>* names) const;
    // The longest name the folder takes.
    long NameLimit() const;

private:
    friend struct Native;
    std::intptr_t handle_ = -1;
    mutable std::uint64_t device_ = 0, inode_ = 0;  // POSIX: its identity, once asked
    mutable bool identified_ = false;
};

// Opens the folder `path` for the operations above (Linux: for reading, or O_PATH where it may
// not be read, so neither read nor search access is needed to open it; each operation needs
// what it needs).
Error OpenFolder(const std::string& path, Folder* folder);

// The names in the folder `path`, "." and ".." left out, in no order.
Error NamesInFolder(const std::string& path, std::vector<std::string>* names);

// The folder for files nobody needs to find again (TMPDIR, else /tmp on POSIX).
std::string TempFolder();

}  // namespace tolvane::os
