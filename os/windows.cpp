// The parts of the Windows implementation every other windows_*.cpp uses: UTF-16 names, the
// error table, opening a handle and describing it.
#include <cerrno>

#include "os/win32.h"

namespace tolvane::os {

bool ToWide(const std::string& utf8, std::wstring* wide) {
    wide->clear();
    if (utf8.empty()) return true;
    const int size = static_cast<int>(utf8.size());
    const int needed =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (needed <= 0) return false;
    wide->resize(static_cast<std::size_t>(needed));
    return ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide->data(),
                                 needed) == needed;
}

std::string ToUtf8(const wchar_t* wide, std::size_t length) {
    if (length == 0) return {};
    const int size = static_cast<int>(length);
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string utf8(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, size, utf8.data(), needed, nullptr, nullptr);
    return utf8;
}

Error FromWin32(DWORD code) {
    switch (code) {
        case ERROR_SUCCESS:
            return 0;
        // A missing folder on the way is told apart by the caller, which looks at the folder.
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
        case ERROR_CANNOT_MAKE:
        case ERROR_NETWORK_ACCESS_DENIED:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
        case ERROR_BUSY:
            return EBUSY;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_TOO_LARGE:
            return EFBIG;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_INVALID_PARAMETER:
        case ERROR_NEGATIVE_SEEK:
            return EINVAL;
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_FUNCTION:
            return EOPNOTSUPP;
        case ERROR_NO_UNICODE_TRANSLATION:
            return EILSEQ;
        default:
            // Device errors (ERROR_CRC, ERROR_NOT_READY, ...) and whatever else has no errno name.
            return EIO;
    }
}

HANDLE OpenHandle(const std::wstring& name, DWORD access, DWORD disposition, DWORD flags,
                  Error* err) {
    const HANDLE handle =
        ::CreateFileW(name.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
    *err = handle == INVALID_HANDLE_VALUE ? LastError() : 0;
    return handle;
}

HANDLE OpenHandle(const std::string& name, DWORD access, DWORD disposition, DWORD flags,
                  Error* err) {
    std::wstring wide;
    if (name.empty()) {
        *err = ENOENT;
        return INVALID_HANDLE_VALUE;
    }
    if (!ToWide(name, &wide)) {
        *err = EILSEQ;
        return INVALID_HANDLE_VALUE;
    }
    return OpenHandle(wide, access, disposition, flags, err);
}

namespace {

// FILETIME counts 100 ns from 1601; FileInfo counts nanoseconds from 1970.
std::int64_t UnixNanoseconds(const FILETIME& time) {
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    constexpr std::int64_t kTicksTo1970 = 116444736000000000LL;
    return (ticks - kTicksTo1970) * 100;
}

std::int64_t UnixNanoseconds(const LARGE_INTEGER& time) {
    FILETIME as_filetime{};
    as_filetime.dwLowDateTime = time.LowPart;
    as_filetime.dwHighDateTime = static_cast<DWORD>(time.HighPart);
    return UnixNanoseconds(as_filetime);
}

bool IsSymbolicLink(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    return ::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
           (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
            tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT);
}

}  // namespace

Error InfoOfHandle(HANDLE handle, FileInfo* info) {
    *info = FileInfo();
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        // Consoles, pipes and devices ("NUL", "COM1"): no file on a disk.
        info->type = FileType::Other;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION data{};
    if (!::GetFileInformationByHandle(handle, &data)) return LastError();
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT && IsSymbolicLink(handle)) {
        info->type = FileType::Link;
    } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        info->type = FileType::Folder;
    } else {
        info->type = FileType::Regular;
    }
    info->device = data.dwVolumeSerialNumber;
    info->inode = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32) | data.nFileIndexLow;
    info->links = data.nNumberOfLinks;
    info->size = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                           data.nFileSizeLow);
    info->mtime_ns = UnixNanoseconds(data.ftLastWriteTime);
    // The change time moves with every change of the bytes or the metadata and cannot be set
    // back through the usual calls. File systems that keep none (FAT) give the last-write time.
    FILE_BASIC_INFO basic{};
    info->ctime_ns = ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) &&
                             basic.ChangeTime.QuadPart != 0
                         ? UnixNanoseconds(basic.ChangeTime)
                         : info->mtime_ns;
    // Windows has no owner or group numbers (a file's owner is a SID in its security
    // descriptor), and no permission bits: the read-only attribute stands for the write bits.
    info->owner = 0;
    info->group = 0;
    const bool read_only = data.dwFileAttributes & FILE_ATTRIBUTE_READONLY;
    if (info->type == FileType::Folder) {
        info->mode = read_only ? 0555 : 0777;
    } else {
        info->mode = read_only ? 0444 : 0666;
    }
    return 0;
}

}  // namespace tolvane::os
