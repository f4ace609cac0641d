// The parts of the Windows implementation every other windows_*.cpp uses: UTF-16 names, the
// error table, opening a handle and describing it.
#include <cerrno>
#include <cwchar>
#include <vector>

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

namespace {

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
    return text.compare(0, std::wcslen(prefix), prefix) == 0;
}

wchar_t Upper(wchar_t c) {
    return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c;
}

}  // namespace

bool IsDeviceName(const std::wstring& name) {
    // The device is named by what comes before the first dot or colon, trailing spaces aside.
    std::wstring stem = name.substr(0, name.find_first_of(L".:"));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (wchar_t& c : stem) c = Upper(c);
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (stem == device) return true;
    }
    if (stem.size() != 4 || (stem.compare(0, 3, L"COM") != 0 && stem.compare(0, 3, L"LPT") != 0))
        return false;
    // COM0 to COM9 and the superscript ones, ¹ ² ³, as Windows reserves them.
    const wchar_t n = stem[3];
    return (n >= L'0' && n <= L'9') || n == L'\u00b9' || n == L'\u00b2' || n == L'\u00b3';
}

Error SystemPath(const std::wstring& path, std::wstring* system) {
    // Already in the system's own form: \\?\ and \\.\ are taken as they stand.
    if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\") ||
        StartsWith(path, L"\\??\\")) {
        *system = path;
        return 0;
    }
    const std::size_t last = path.find_last_of(L"\\/");
    if (IsDeviceName(last == std::wstring::npos ? path : path.substr(last + 1)))
        return kNotRegularFile;
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return LastError();
    std::wstring full(needed, L'\0');
    const DWORD n = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (n == 0 || n >= needed) return n == 0 ? LastError() : EIO;
    full.resize(n);
    if (StartsWith(full, L"\\\\.\\")) return kNotRegularFile;  // a device the system knows
    if (StartsWith(full, L"\\\\")) {
        *system = L"\\\\?\\UNC\\" + full.substr(2);
    } else {
        *system = L"\\\\?\\" + full;
    }
    return 0;
}

namespace {

// The object's own name, as the kernel has it ("\\??\\C:\\..." or "\\Device\\...").
bool ObjectPath(HANDLE handle, std::wstring* path) {
    struct Name {
        USHORT length;
        USHORT maximum;
        PWSTR buffer;
    };
    using QueryObject = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto query = ntdll == nullptr ? nullptr
                                        : reinterpret_cast<QueryObject>(reinterpret_cast<void*>(
                                              ::GetProcAddress(ntdll, "NtQueryObject")));
    if (query == nullptr) return false;
    constexpr int kObjectNameInformation = 1;
    std::vector<unsigned char> buffer(sizeof(Name) + 65536);
    ULONG got = 0;
    if (query(handle, kObjectNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
              &got) < 0) {
        return false;
    }
    const auto* name = reinterpret_cast<const Name*>(buffer.data());
    const std::wstring nt(name->buffer, name->length / sizeof(wchar_t));
    if (nt.empty()) return false;
    *path = StartsWith(nt, L"\\??\\") ? L"\\\\?\\" + nt.substr(4) : L"\\\\?\\GLOBALROOT" + nt;
    return true;
}

}  // namespace

Error FinalPathOf(HANDLE handle, std::wstring* path) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetFinalPathNameByHandleW(handle, buffer.data(),
                                                    static_cast<DWORD>(buffer.size()), 0);
        if (n == 0) break;
        if (n < buffer.size()) {
            path->assign(buffer.data(), n);
            return 0;
        }
        buffer.resize(n + 1);
    }
    const DWORD code = ::GetLastError();
    // Wine gives no path of more than 260 characters here; the object's own name holds it.
    return ObjectPath(handle, path) ? 0 : FromWin32(code);
}

HANDLE OpenHandle(const std::wstring& name, DWORD access, DWORD disposition, DWORD flags,
                  Error* err) {
    std::wstring system;
    if ((*err = SystemPath(name, &system)) != 0) return INVALID_HANDLE_VALUE;
    const HANDLE handle =
        ::CreateFileW(system.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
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

// The serial number of the volume that holds the open file. Wine gives 0 for a handle whose file
// was renamed since it was opened (a save's new file, once it has taken the document's name), while
// the same file opened by its name has the volume's own: the two must tell the same file alike.
DWORD VolumeSerialOf(HANDLE handle, DWORD reported) {
    if (reported != 0) return reported;
    std::wstring path;
    if (FinalPathOf(handle, &path) != 0) return reported;
    std::vector<wchar_t> root(path.size() + 2);
    DWORD serial = 0;
    if (!::GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size())) ||
        !::GetVolumeInformationW(root.data(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
        return reported;
    }
    return serial;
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
    info->device = VolumeSerialOf(handle, data.dwVolumeSerialNumber);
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
