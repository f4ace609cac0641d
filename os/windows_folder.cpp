// Folders on Windows. The folder is held open (which also keeps it from being renamed or
// removed meanwhile), and each name inside it is reached through the path of that open folder.
#include <cerrno>
#include <utility>
#include <vector>

#include "os/win32.h"

namespace tolvane::os {

Folder::~Folder() {
    if (handle_ >= 0) ::CloseHandle(Native::Handle(*this));
}

Folder::Folder(Folder&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::CloseHandle(Native::Handle(*this));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

// Asked every time: the handle answers without a path.
Error Folder::Identity(std::uint64_t* device, std::uint64_t* inode) const {
    FileInfo info;
    if (const Error err = InfoOfHandle(Native::Handle(*this), &info)) return err;
    *device = info.device;
    *inode = info.inode;
    return 0;
}

Error NamesInFolder(const std::string& path, std::vector<std::string>* names) {
    std::wstring pattern;
    if (!ToWide(path, &pattern)) return EILSEQ;
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return LastError();
    names->clear();
    Error err = 0;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names->push_back(ToUtf8(name));
    } while (::FindNextFileW(search, &found));
    if (::GetLastError() != ERROR_NO_MORE_FILES) err = LastError();
    ::FindClose(search);
    return err;
}

Error OpenFolder(const std::string& path, Folder* folder) {
    Error err = 0;
    const HANDLE handle = OpenHandle(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, &err);
    if (handle == INVALID_HANDLE_VALUE) return err;
    Folder opened;
    Native::Adopt(opened, handle);
    FileInfo info;
    if (const Error info_err = InfoOfHandle(handle, &info)) return info_err;
    if (info.type != FileType::Folder) return ENOTDIR;
    *folder = std::move(opened);
    return 0;
}

namespace {

// The path of the open folder as the system has it now ("\\?\C:\..."), with `name` inside it.
// Every operation relative to the folder goes through here, new ones too.
Error PathIn(HANDLE folder, const std::string& name, std::wstring* path) {
    std::wstring wide_name;
    if (!ToWide(name, &wide_name)) return EILSEQ;
    // The \\?\ form below would make a file of that name, which nothing else could then open.
    if (IsDeviceName(wide_name)) return kNotRegularFile;
    if (const Error err = FinalPathOf(folder, path)) return err;
    if (path->empty() || path->back() != L'\\') path->push_back(L'\\');
    path->append(wide_name);
    return 0;
}

// FILE_RENAME_INFO with the flags of FileRenameInfoEx, which older headers lack.
struct RenameInfoEx {
    DWORD flags;
    HANDLE root;
    DWORD length;
    WCHAR name[1];
};
constexpr int kFileRenameInfoEx = 22;
constexpr DWORD kReplaceIfExists = 0x1;
constexpr DWORD kPosixSemantics = 0x2;

// Windows 10 and later replace a file that someone still has open (shared for deleting), as
// POSIX does; the plain rename of older systems refuses that.
bool RenamedPosixStyle(const std::wstring& from, const std::wstring& to, DWORD* code) {
    const HANDLE source = ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
        *code = ::GetLastError();
        return false;
    }
    const std::size_t bytes = sizeof(RenameInfoEx) + to.size() * sizeof(WCHAR);
    std::vector<unsigned char> buffer(bytes, 0);
    auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
    info->flags = kReplaceIfExists | kPosixSemantics;
    info->root = nullptr;
    info->length = static_cast<DWORD>(to.size() * sizeof(WCHAR));
    to.copy(info->name, to.size());
    const bool done = ::SetFileInformationByHandle(
        source, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileRenameInfoEx), info,
        static_cast<DWORD>(bytes));
    *code = done ? 0 : ::GetLastError();
    if (done) ::FlushFileBuffers(source);
    ::CloseHandle(source);
    return done;
}

}  // namespace

// Windows has no files without a name.
Error Folder::CreateUnnamed(unsigned mode, File* file) const {
    (void)mode, (void)file;
    return EOPNOTSUPP;
}

Error Folder::CreateNew(const std::string& name, unsigned mode, File* file) const {
    (void)mode;  // Windows has no permission bits: the folder's inheritable ACL applies
    std::wstring path;
    if (const Error err = PathIn(Native::Handle(*this), name, &path)) return err;
    Error err = 0;
    const HANDLE handle =
        OpenHandle(path, GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, &err);
    if (handle == INVALID_HANDLE_VALUE) return err;
    Native::Adopt(*file, handle);
    return 0;
}

Error Folder::LinkUnnamed(const File& file, const std::string& name) const {
    (void)file, (void)name;
    return EOPNOTSUPP;
}

Error Folder::AddName(const File& file, const std::string& name) const {
    (void)file, (void)name;
    return EOPNOTSUPP;
}

Error Folder::Rename(const std::string& from, const std::string& to) const {
    std::wstring from_path;
    std::wstring to_path;
    if (const Error err = PathIn(Native::Handle(*this), from, &from_path)) return err;
    if (const Error err = PathIn(Native::Handle(*this), to, &to_path)) return err;
    DWORD code = 0;
    if (RenamedPosixStyle(from_path, to_path, &code)) return 0;
    // Older systems and other file systems: the classic replacing rename, written through.
    constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (::MoveFileExW(from_path.c_str(), to_path.c_str(), kReplace)) return 0;
    code = ::GetLastError();
    if (code != ERROR_ACCESS_DENIED) return FromWin32(code);
    // The classic rename does not replace a file that is open (the save itself holds the file it
    // replaces), but an open file shared for deleting can be renamed: the old file steps aside
    // under a name of its own first, and comes back if the new one cannot take its place.
    const std::wstring aside = from_path + L".old";
    if (!::MoveFileExW(to_path.c_str(), aside.c_str(), kReplace)) return FromWin32(code);
    if (!::MoveFileExW(from_path.c_str(), to_path.c_str(), kReplace)) {
        const Error err = LastError();
        ::MoveFileExW(aside.c_str(), to_path.c_str(), kReplace);
        return err;
    }
    ::DeleteFileW(aside.c_str());
    return 0;
}

Error Folder::Remove(const std::string& name) const {
    std::wstring path;
    if (const Error err = PathIn(Native::Handle(*this), name, &path)) return err;
    return ::DeleteFileW(path.c_str()) ? 0 : LastError();
}

Error Folder::InfoOf(const std::string& name, bool follow_links, FileInfo* info) const {
    std::wstring path;
    if (const Error err = PathIn(Native::Handle(*this), name, &path)) {
        if (err != kNotRegularFile) return err;
        *info = FileInfo();  // a device's name: as InfoOfPath tells it
        info->type = FileType::Other;
        return 0;
    }
    Error err = 0;
    const HANDLE handle = OpenHandle(
        path, FILE_READ_ATTRIBUTES, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), &err);
    if (handle == INVALID_HANDLE_VALUE) return err;
    err = InfoOfHandle(handle, info);
    ::CloseHandle(handle);
    return err;
}

Error Folder::OpenForRead(const std::string& name, File* file, FileType* found) const {
    std::wstring path;
    if (const Error err = PathIn(Native::Handle(*this), name, &path)) return err;
    return OpenPathForRead(path, Waiting::AfterOpen, false, file, found);
}

Error Folder::OpenForWrite(const std::string& name, File* file, FileType* found) const {
    std::wstring path;
    if (const Error err = PathIn(Native::Handle(*this), name, &path)) return err;
    return OpenPathForWrite(path, file, found);
}

// The look before the open is the open's own here: the caller's is not needed.
Error Folder::OpenForWrite(const std::string& name, const FileInfo& /*looked*/, File* file,
                           FileType* found) const {
    return OpenForWrite(name, file, found);
}

Error Folder::OpenForReadWrite(const std::string& name, File* file) const {
    std::wstring path;
    if (const Error err = PathIn(Native::Handle(*this), name, &path)) return err;
    return OpenPathForReadWrite(path, file);
}

Error Folder::ReadLink(const std::string& name, std::string* target) const {
    std::wstring path;
    if (const Error err = PathIn(Native::Handle(*this), name, &path)) return err;
    return ReadLinkPath(path, target);
}

// The user's folder for temporary files (TMP, TEMP, else the Windows folder's own), without the
// separator GetTempPathW ends it with.
std::string TempFolder() {
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    DWORD n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    if (n == 0 || n >= buffer.size()) return "C:\\Windows\\Temp";
    while (n > 3 && (buffer[n - 1] == L'\\' || buffer[n - 1] == L'/')) --n;
    return ToUtf8(buffer.data(), n);
}

// NTFS journals its folders: a rename written through (above) is on the disk once it returns.
// A folder handle cannot be flushed without administrator rights.
Error Folder::Flush() const {
    return 0;
}

// Flushing a volume needs administrator rights: each file is flushed instead.
Error Folder::FlushFileSystem() const {
    return ENOTSUP;
}

// Leftover temporary files are not looked for on Windows.
Error Folder::Names(std::vector<std::string>* names) const {
    names->clear();
    return ENOTSUP;
}

long Folder::NameLimit() const {
    DWORD limit = 0;
    if (::GetVolumeInformationByHandleW(Native::Handle(*this), nullptr, 0, nullptr, &limit, nullptr,
                                        nullptr, 0) &&
        limit > 0) {
        return static_cast<long>(limit);
    }
    return 255;
}

}  // namespace tolvane::os
