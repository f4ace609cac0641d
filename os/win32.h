#pragma once

// Internal to os/: the handles behind File and Folder, the name and error conversions, for the
// Windows implementation files.
#include <windows.h>

#include <string>

#include "os/file.h"
#include "os/folder.h"

namespace tolvane::os {

struct Native {
    static HANDLE Handle(const File& file) { return reinterpret_cast<HANDLE>(file.handle_); }
    static HANDLE Handle(const Folder& folder) { return reinterpret_cast<HANDLE>(folder.handle_); }
    static void Adopt(File& file, HANDLE handle) {
        file = File(), file.handle_ = reinterpret_cast<std::intptr_t>(handle);
    }
    static void Adopt(Folder& folder, HANDLE handle) {
        folder = Folder(), folder.handle_ = reinterpret_cast<std::intptr_t>(handle);
    }
    static void Opened(File& file, const FileInfo& info) {
        file.info_at_open_ = info, file.at_open_ = true;
    }
};

// Names are UTF-8 inside the program and UTF-16 at the system. False where `utf8` is no UTF-8.
bool ToWide(const std::string& utf8, std::wstring* wide);
// Lone surrogates, which Windows allows in names, become U+FFFD.
std::string ToUtf8(const wchar_t* wide, std::size_t length);
inline std::string ToUtf8(const std::wstring& wide) {
    return ToUtf8(wide.data(), wide.size());
}

// The errno name the rest of the program compares with for a Win32 error code.
Error FromWin32(DWORD code);
inline Error LastError() {
    return FromWin32(::GetLastError());
}

// Every file is shared for reading, writing and deleting, as files are on POSIX: the save renames
// a new file over one it still has open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Whether `name`, the last part of a path, is one Windows keeps for a device in every folder
// ("NUL", "con", "COM1", "lpt1.txt", "AUX .log"): opening it reaches the device, not a file.
bool IsDeviceName(const std::wstring& name);

// `path` as the system takes it whatever its length: absolute, in its \\?\ form (a share's as
// \\?\UNC\server\share), made by the system's own rules for a plain name (the current folder
// and drive, "." and "..", trailing dots and spaces), so that it names what the plain name names
// and no 260-character limit applies. kNotRegularFile, before anything is opened, for a device.
Error SystemPath(const std::wstring& path, std::wstring* system);

// The path the system has now for the open `handle`, in its \\?\ form, whatever its length.
Error FinalPathOf(HANDLE handle, std::wstring* path);

// CreateFileW of the UTF-8 `name`; INVALID_HANDLE_VALUE with the error in `*err` on failure.
HANDLE OpenHandle(const std::string& name, DWORD access, DWORD disposition, DWORD flags,
                  Error* err);
HANDLE OpenHandle(const std::wstring& name, DWORD access, DWORD disposition, DWORD flags,
                  Error* err);

// OpenForRead, OpenForWrite, OpenForReadWrite and ReadLink of a UTF-16 path: by name, or
// relative to an open folder. Without `follow_links`, a symbolic link or junction as the last
// part is kNotRegularFile, found as a Link.
Error OpenPathForRead(const std::wstring& path, Waiting waiting, bool follow_links, File* file,
                      FileType* found);
Error OpenPathForWrite(const std::wstring& path, File* file, FileType* found);
Error OpenPathForReadWrite(const std::wstring& path, File* file);
Error ReadLinkPath(const std::wstring& path, std::string* target);

// The file's type, identity (volume serial + file index), links, size, last-write and change
// times, and the permission bits the read-only attribute stands for (0444 or 0666; folders 0555
// or 0777); owner and group are 0.
Error InfoOfHandle(HANDLE handle, FileInfo* info);

}  // namespace tolvane::os
