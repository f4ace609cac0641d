#pragma once

#include <string>

namespace tolvane {

// The folder part of `path` ("." for a bare name, "/" for a name in the root).
inline std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

inline std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// `name` made absolute by prefixing the current folder; "." and ".." are left to the system.
std::string FullPath(const std::string& name);

// strerror(err) without trailing blanks, line breaks and full stops.
std::string SystemErrorText(int err);

}  // namespace tolvane
