// What a Windows file carries besides its bytes: its attributes (in Metadata::flags), its
// security descriptor (owner and access list) and its alternate data streams (both in
// Metadata::xattrs, as "security" and one ":name:$DATA" entry per stream).
#include <cerrno>
#include <cwchar>
#include <vector>

#include "os/metadata.h"
#include "os/win32.h"

namespace tolvane::os {

namespace {

const char kSecurity[] = "security";

// The attributes a program may set; read-only is never wanted on a file about to be written.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// Attributes a new file cannot simply be given: they change how the bytes are stored.
constexpr DWORD kStorageAttributes =
    FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_ENCRYPTED | FILE_ATTRIBUTE_SPARSE_FILE;

bool SecurityOf(HANDLE handle, SECURITY_INFORMATION what, std::string* descriptor) {
    DWORD needed = 0;
    ::GetKernelObjectSecurity(handle, what, nullptr, 0, &needed);
    if (needed == 0) return false;
    descriptor->assign(needed, '\0');
    return ::GetKernelObjectSecurity(handle, what, descriptor->data(), needed, &needed);
}

// The streams of the file named `path` besides its bytes, through the search for streams.
bool StreamsByName(HANDLE handle, std::vector<std::string>* streams) {
    std::wstring path;
    if (FinalPathOf(handle, &path) != 0) return false;
    WIN32_FIND_STREAM_DATA found{};
    const HANDLE search = ::FindFirstStreamW(path.c_str(), FindStreamInfoStandard, &found, 0);
    if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_HANDLE_EOF;
    do {
        const std::wstring name = found.cStreamName;
        if (name != L"::$DATA") streams->push_back(ToUtf8(name));
    } while (::FindNextStreamW(search, &found));
    const bool complete = ::GetLastError() == ERROR_HANDLE_EOF;
    ::FindClose(search);
    return complete;
}

// The streams besides the file's bytes; false where they could not be listed.
bool StreamsOf(HANDLE handle, std::vector<std::string>* streams) {
    std::vector<unsigned char> buffer(64 * 1024);
    if (!::GetFileInformationByHandleEx(handle, FileStreamInfo, buffer.data(),
                                        static_cast<DWORD>(buffer.size()))) {
        const DWORD code = ::GetLastError();
        // No stream at all (a file system without them).
        if (code == ERROR_HANDLE_EOF) return true;
        // Some file systems (and wine) list them only by name.
        if (code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED ||
            code == ERROR_INVALID_PARAMETER) {
            return StreamsByName(handle, streams);
        }
        return false;
    }
    for (std::size_t at = 0;;) {
        const auto* entry = reinterpret_cast<const FILE_STREAM_INFO*>(buffer.data() + at);
        const std::wstring name(entry->StreamName, entry->StreamNameLength / sizeof(WCHAR));
        if (name != L"::$DATA") streams->push_back(ToUtf8(name));
        if (entry->NextEntryOffset == 0) return true;
        at += entry->NextEntryOffset;
    }
}

bool SetAttributes(HANDLE handle, DWORD attributes) {
    FILE_BASIC_INFO basic{};  // times of 0 stay as they are
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
}

DWORD AttributesOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION data{};
    return ::GetFileInformationByHandle(handle, &data) ? data.dwFileAttributes
                                                       : INVALID_FILE_ATTRIBUTES;
}

const std::string* Find(const Metadata& meta, const std::string& name) {
    for (const auto& [key, value] : meta.xattrs) {
        if (key == name) return &value;
    }
    return nullptr;
}

bool SameOwner(const std::string& a, const std::string& b) {
    auto* da = const_cast<char*>(a.data());
    auto* db = const_cast<char*>(b.data());
    PSID owner_a = nullptr;
    PSID owner_b = nullptr;
    BOOL defaulted = FALSE;
    return ::GetSecurityDescriptorOwner(da, &owner_a, &defaulted) &&
           ::GetSecurityDescriptorOwner(db, &owner_b, &defaulted) && owner_a && owner_b &&
           ::EqualSid(owner_a, owner_b);
}

// Gives `handle` the access list of `descriptor`.
bool SetAccessList(HANDLE handle, const std::string& descriptor) {
    std::string copy = descriptor;
    return ::SetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, copy.data());
}

}  // namespace

Error ReadMetadata(const File& file, Metadata* meta) {
    FileInfo info;
    if (const Error err = InfoOfHandle(Native::Handle(file), &info)) return err;
    return ReadMetadata(file, info, meta);
}

Error ReadMetadata(const File& file, const FileInfo& info, Metadata* meta) {
    const HANDLE handle = Native::Handle(file);
    *meta = Metadata();
    meta->info = info;
    const DWORD attributes = AttributesOf(handle);
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastError();
    meta->flags = static_cast<int>(attributes);
    std::string descriptor;
    if (SecurityOf(handle, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &descriptor)) {
        meta->xattrs.emplace_back(kSecurity, std::move(descriptor));
    } else {
        meta->xattrs_complete = false;
    }
    std::vector<std::string> streams;
    if (!StreamsOf(handle, &streams)) meta->xattrs_complete = false;
    for (auto& stream : streams) meta->xattrs.emplace_back(std::move(stream), std::string());
    return 0;
}

// A new file cannot take on alternate streams, storage attributes or another owner here: the save
// then writes the file in place, which keeps them all.
bool TakeOnAll(const File& file, const Metadata& original) {
    const HANDLE handle = Native::Handle(file);
    if (!original.xattrs_complete || !original.flags) return false;
    const DWORD wanted = static_cast<DWORD>(*original.flags);
    if (wanted & kStorageAttributes) return false;
    for (const auto& [name, value] : original.xattrs) {
        if (name != kSecurity) return false;  // a stream
    }
    const std::string* security = Find(original, kSecurity);
    std::string own;
    if (security == nullptr || !SecurityOf(handle, OWNER_SECURITY_INFORMATION, &own) ||
        !SameOwner(*security, own) || !SetAccessList(handle, *security)) {
        return false;
    }
    if (!SetAttributes(handle, wanted & kCopiedAttributes)) return false;
    const DWORD now = AttributesOf(handle);
    return now != INVALID_FILE_ATTRIBUTES &&
           (now & kCopiedAttributes) == (wanted & kCopiedAttributes);
}

// The copy grants nobody more than the original: it takes on the original's access list. Its
// owner is whoever saves, as on POSIX.
bool GrantNoMore(const File& file, const Metadata& original) {
    const HANDLE handle = Native::Handle(file);
    const std::string* security = Find(original, kSecurity);
    if (security == nullptr || !SetAccessList(handle, *security)) return false;
    if (original.flags) {
        // Hidden and the like are nice to keep; a failure costs nothing.
        (void)SetAttributes(handle, static_cast<DWORD>(*original.flags) & kCopiedAttributes);
    }
    return true;
}

// Windows has no owner and group numbers to give: the new file is the saving user's, under the
// folder's inherited access list. Of the mode, only the write bits have a counterpart, the
// read-only attribute; the other attributes stay as they are.
bool GiveOwnerAndMode(const File& file, std::uint32_t owner, std::uint32_t group,
                      std::uint32_t mode) {
    (void)owner, (void)group;
    const HANDLE handle = Native::Handle(file);
    const DWORD now = AttributesOf(handle);
    if (now == INVALID_FILE_ATTRIBUTES) return false;
    const DWORD wanted = (mode & 0222) == 0 ? (now | FILE_ATTRIBUTE_READONLY)
                                            : (now & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    return wanted == now || SetAttributes(handle, wanted);
}

// No extended attributes here: the callers mark the file with a file beside it instead. (An
// alternate data stream could carry one, but a stream makes every later save write in place.)
Error SetAttribute(const File& file, const std::string& name, const std::string& value) {
    (void)file, (void)name, (void)value;
    return ENOTSUP;
}

Error RemoveAttribute(const File& file, const std::string& name) {
    (void)file, (void)name;
    return ENOTSUP;
}

bool HasAttribute(const File& file, const std::string& name) {
    (void)file, (void)name;
    return false;
}

Error SetModificationTime(const File& file, std::int64_t mtime_ns) {
    // FILETIME counts 100 ns from 1601.
    constexpr std::int64_t kTicksTo1970 = 116444736000000000LL;
    const std::int64_t ticks = mtime_ns / 100 + kTicksTo1970;
    FILETIME written{};
    written.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu);
    written.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(ticks) >> 32);
    return ::SetFileTime(Native::Handle(file), nullptr, nullptr, &written) ? 0 : LastError();
}

}  // namespace tolvane::os
