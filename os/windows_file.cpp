// Files by name and open files on Windows: always binary (the handles are the system's own, no C
// runtime translates line breaks), shared for reading, writing and deleting.
#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "os/win32.h"

namespace tolvane::os {

File::~File() {
    if (handle_ >= 0) ::CloseHandle(Native::Handle(*this));
}

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      info_at_open_(other.info_at_open_),
      at_open_(std::exchange(other.at_open_, false)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::CloseHandle(Native::Handle(*this));
        handle_ = std::exchange(other.handle_, -1);
        info_at_open_ = other.info_at_open_;
        at_open_ = std::exchange(other.at_open_, false);
    }
    return *this;
}

Error File::Close() {
    const HANDLE handle = reinterpret_cast<HANDLE>(std::exchange(handle_, -1));
    at_open_ = false;
    if (handle != INVALID_HANDLE_VALUE && !::CloseHandle(handle)) return LastError();
    return 0;
}

namespace {

// ReadFile and WriteFile count in DWORDs; larger requests go in pieces.
constexpr std::size_t kLargestCall = 1u << 30;

}  // namespace

// Windows keeps no lock that only other openings see; no temporary file is ever looked for.
Error File::TryLock() {
    return ENOTSUP;
}

bool OwnedByThisUser(const FileInfo& info) {
    (void)info;
    return false;
}

Error File::Read(char* data, std::size_t size, std::size_t* got) {
    DWORD n = 0;
    if (!::ReadFile(Native::Handle(*this), data, static_cast<DWORD>(std::min(size, kLargestCall)),
                    &n, nullptr)) {
        // The writer of a pipe went away: that is its end.
        if (::GetLastError() != ERROR_BROKEN_PIPE) return LastError();
        n = 0;
    }
    *got = n;
    return 0;
}

Error File::WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        DWORD n = 0;
        if (!::WriteFile(Native::Handle(*this), data,
                         static_cast<DWORD>(std::min(size, kLargestCall)), &n, nullptr)) {
            return LastError();
        }
        // A write that makes no progress would loop for ever; the disk is as good as full.
        if (n == 0) return ENOSPC;
        data += n;
        size -= n;
    }
    return 0;
}

Error File::Flush() {
    if (::FlushFileBuffers(Native::Handle(*this))) return 0;
    const DWORD code = ::GetLastError();
    // Consoles and devices have nothing to flush.
    if (code == ERROR_INVALID_HANDLE || code == ERROR_INVALID_FUNCTION) return 0;
    return FromWin32(code);
}

Error File::Info(FileInfo* info) const {
    return InfoOfHandle(Native::Handle(*this), info);
}

Error File::Rewind() {
    LARGE_INTEGER start{};
    return ::SetFilePointerEx(Native::Handle(*this), start, nullptr, FILE_BEGIN) ? 0 : LastError();
}

Error File::Truncate(std::uint64_t length) {
    // Unlike SetEndOfFile, this leaves the offset where it was, as ftruncate does.
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    return ::SetFileInformationByHandle(Native::Handle(*this), FileEndOfFileInfo, &end, sizeof end)
               ? 0
               : LastError();
}

namespace {

// Backup semantics lets a folder be opened, so that it can be told apart from a file.
constexpr DWORD kOpenFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS;

// The type of the open `handle` when it is no regular file; `*info` what it is.
bool Regular(HANDLE handle, FileType* found, FileInfo* info, Error* err) {
    *err = InfoOfHandle(handle, info);
    if (*err != 0) return false;
    *found = info->type;
    if (info->type != FileType::Regular) *err = kNotRegularFile;
    return *err == 0;
}

}  // namespace

Error OpenForRead(const std::string& name, Waiting waiting, File* file, FileType* found) {
    std::wstring wide;
    if (!ToWide(name, &wide)) return EILSEQ;
    return OpenPathForRead(wide, waiting, true, file, found);
}

namespace {

bool SameFile(HANDLE a, HANDLE b) {
    FileInfo first;
    FileInfo second;
    return InfoOfHandle(a, &first) == 0 && InfoOfHandle(b, &second) == 0 &&
           first.device == second.device && first.inode == second.inode;
}

}  // namespace

Error OpenPathForRead(const std::wstring& path, Waiting waiting, bool follow_links, File* file,
                      FileType* found) {
    (void)waiting;  // a device or pipe is refused before any read could wait on it
    constexpr DWORD kFlags = kOpenFlags | FILE_FLAG_SEQUENTIAL_SCAN;
    Error err = 0;
    HANDLE handle = OpenHandle(path, GENERIC_READ, OPEN_EXISTING,
                               kFlags | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), &err);
    if (handle == INVALID_HANDLE_VALUE) {
        if (err == kNotRegularFile) *found = FileType::Other;  // a device, never opened
        return err;
    }
    File opened;
    Native::Adopt(opened, handle);
    if (!follow_links) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
            return LastError();
        // A reparse point that is no link (a deduplicated or cloud file) holds its bytes behind
        // the reparse point: the file is opened again through it, and must be the same file.
        if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            !IsReparseTagNameSurrogate(tag.ReparseTag)) {
            const HANDLE through = OpenHandle(path, GENERIC_READ, OPEN_EXISTING, kFlags, &err);
            if (through == INVALID_HANDLE_VALUE) return err;
            File reopened;
            Native::Adopt(reopened, through);
            if (!SameFile(handle, through)) return EAGAIN;
            opened = std::move(reopened);
            handle = through;
        } else if (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            *found = FileType::Link;
            return kNotRegularFile;
        }
    }
    FileInfo info;
    if (!Regular(handle, found, &info, &err)) return err;
    Native::Opened(opened, info);
    *file = std::move(opened);
    return 0;
}

Error OpenForWrite(const std::string& name, File* file, FileType* found) {
    std::wstring wide;
    if (!ToWide(name, &wide)) return EILSEQ;
    return OpenPathForWrite(wide, file, found);
}

Error OpenPathForWrite(const std::wstring& wide, File* file, FileType* found) {
    std::wstring system;
    if (const Error err = SystemPath(wide, &system)) {
        if (err == kNotRegularFile) *found = FileType::Other;
        return err;
    }
    const DWORD attributes = ::GetFileAttributesW(system.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    // Windows refuses to write a read-only file; an administrator (or wine as root) would not be
    // stopped by the permission bits alone, so the attribute is the rule.
    if ((attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *found = FileType::Regular;
        return EACCES;
    }
    Error err = 0;
    // Reading the attributes and the security descriptor lets the save copy them.
    const HANDLE handle =
        OpenHandle(system, GENERIC_WRITE | FILE_READ_ATTRIBUTES | READ_CONTROL, OPEN_EXISTING,
                   kOpenFlags | FILE_FLAG_OPEN_REPARSE_POINT, &err);
    if (handle == INVALID_HANDLE_VALUE) return err;
    File opened;
    Native::Adopt(opened, handle);
    FileInfo info;
    if (!Regular(handle, found, &info, &err)) return err;
    Native::Opened(opened, info);
    *file = std::move(opened);
    return 0;
}

Error OpenForReadWrite(const std::string& name, File* file) {
    std::wstring wide;
    if (name.empty()) return ENOENT;
    if (!ToWide(name, &wide)) return EILSEQ;
    return OpenPathForReadWrite(wide, file);
}

Error OpenPathForReadWrite(const std::wstring& path, File* file) {
    Error err = 0;
    const HANDLE handle =
        OpenHandle(path, GENERIC_READ | GENERIC_WRITE | READ_CONTROL | WRITE_DAC, OPEN_EXISTING,
                   kOpenFlags | FILE_FLAG_OPEN_REPARSE_POINT, &err);
    if (handle == INVALID_HANDLE_VALUE) {
        // Without the right to set its access list, it can still be written.
        if (err != EACCES) return err;
        const HANDLE plain = OpenHandle(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING,
                                        kOpenFlags | FILE_FLAG_OPEN_REPARSE_POINT, &err);
        if (plain == INVALID_HANDLE_VALUE) return err;
        Native::Adopt(*file, plain);
        return 0;
    }
    Native::Adopt(*file, handle);
    return 0;
}

Error InfoOfPath(const std::string& name, bool follow_links, FileInfo* info) {
    Error err = 0;
    // Reading attributes is never a sharing violation, even on a file held open without sharing.
    const HANDLE handle =
        OpenHandle(name, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                   kOpenFlags | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), &err);
    if (handle == INVALID_HANDLE_VALUE) {
        // A device is there, as /dev/null is on POSIX: it is no file of ours to look into.
        if (err != kNotRegularFile) return err;
        *info = FileInfo();
        info->type = FileType::Other;
        return 0;
    }
    err = InfoOfHandle(handle, info);
    ::CloseHandle(handle);
    return err;
}

// What the link leads to in the end, as an absolute name: Windows keeps a link's target in a
// reparse point whose form differs by kind (symbolic link, junction); the system resolves it.
Error ReadLink(const std::string& name, std::string* target) {
    std::wstring wide;
    if (name.empty()) return ENOENT;
    if (!ToWide(name, &wide)) return EILSEQ;
    return ReadLinkPath(wide, target);
}

Error ReadLinkPath(const std::wstring& path, std::string* target) {
    Error err = 0;
    const HANDLE handle = OpenHandle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, kOpenFlags, &err);
    if (handle == INVALID_HANDLE_VALUE) return err;
    std::wstring final_path;
    err = FinalPathOf(handle, &final_path);
    if (err == 0) *target = ToUtf8(final_path);
    ::CloseHandle(handle);
    return err;
}

Error CurrentFolder(std::string* folder) {
    const DWORD needed = ::GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return LastError();
    std::vector<wchar_t> path(needed);
    const DWORD n = ::GetCurrentDirectoryW(needed, path.data());
    if (n == 0 || n >= needed) return LastError();
    *folder = ToUtf8(path.data(), n);
    return 0;
}

Error SetCurrentFolder(const std::string& name) {
    std::wstring wide;
    if (!ToWide(name, &wide)) return EILSEQ;
    return ::SetCurrentDirectoryW(wide.c_str()) ? 0 : LastError();
}

Error ResolvedPath(const std::string& name, std::string* resolved) {
    std::wstring wide;
    if (!ToWide(name, &wide)) return EILSEQ;
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return LastError();
    std::vector<wchar_t> path(needed);
    const DWORD n = ::GetFullPathNameW(wide.c_str(), needed, path.data(), nullptr);
    if (n == 0 || n >= needed) return LastError();
    std::wstring system;
    if (const Error err = SystemPath(std::wstring(path.data(), n), &system)) return err;
    if (::GetFileAttributesW(system.c_str()) == INVALID_FILE_ATTRIBUTES) return LastError();
    *resolved = ToUtf8(path.data(), n);
    return 0;
}

}  // namespace tolvane::os
