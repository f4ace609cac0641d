#pragma once

#include <string>

namespace tolvane {

// Windows takes `\` and `/` alike between the parts of a name and starts absolute names with a
// drive ("C:\") or a server ("\\server\share\"); elsewhere only `/` counts.
#ifdef _WIN32
inline constexpr char kSeparators[] = "/\\";
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparators[] = "/";
inline constexpr char kSeparator = '/';
#endif

inline bool IsSeparator(char c) {
    return c == '/' || (kSeparator == '\\' && c == '\\');
}

// How many bytes at the start of `path` name its root: "/" on POSIX; "C:", "C:\", "\" or
// "\\server\share\" on Windows. 0 for a relative name.
std::size_t RootLength(const std::string& path);

inline bool IsAbsolute(const std::string& path) {
    const std::size_t root = RootLength(path);
    return root > 0 && IsSeparator(path[root - 1]);
}

// The folder part of `path` ("." for a bare name, the root for a name in the root).
inline std::string FolderOf(const std::string& path) {
    const std::size_t root = RootLength(path);
    const auto slash = path.find_last_of(kSeparators);
    if (slash == std::string::npos || slash < root) return root == 0 ? "." : path.substr(0, root);
    if (slash + 1 == root) return path.substr(0, root);
    return path.substr(0, slash);
}

inline std::string BaseName(const std::string& path) {
    const std::size_t root = RootLength(path);
    const auto slash = path.find_last_of(kSeparators);
    if (slash == std::string::npos || slash < root) return path.substr(root);
    return path.substr(slash + 1);
}

// `name` made absolute by prefixing the current folder; "." and ".." are left to the system. On
// Windows every separator of the result is `\`, as the system writes names.
std::string FullPath(const std::string& name);

// The file a local file: URL names, from its host and its percent-decoded path. On Windows the
// path "/C:/notes.txt" is "C:/notes.txt" and a host is the server of "//server/share/notes.txt";
// elsewhere the path is the name.
std::string NameOfFileUrl(const std::string& host, const std::string& path);

// strerror(err) without trailing blanks, line breaks and full stops.
std::string SystemErrorText(int err);

}  // namespace tolvane
