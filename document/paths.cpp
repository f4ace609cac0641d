#include "document/paths.h"

#include <cstring>

#include "os/file.h"

namespace tolvane {

std::string SystemErrorText(int err) {
    std::string text = std::strerror(err);
    while (!text.empty() && std::strchr(" \t\r\n.", text.back()) != nullptr) text.pop_back();
    return text;
}

std::size_t RootLength(const std::string& path) {
    if (kSeparator == '/') return !path.empty() && path[0] == '/' ? 1 : 0;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.size() >= 2 && letter(path[0]) && path[1] == ':') {
        return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // "\\server\share\" (and "\\?\C:\"): the two parts after the double separator.
        std::size_t at = 2;
        for (int part = 0; part < 2 && at < path.size(); ++part) {
            while (at < path.size() && !IsSeparator(path[at])) ++at;
            if (at < path.size()) ++at;
        }
        if (path.compare(0, 4, "\\\\?\\") == 0 && path.size() >= 7 && path[5] == ':') return 7;
        return at;
    }
    return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

std::string FullPath(const std::string& name) {
    std::string full;
    if (IsAbsolute(name)) {
        full = name;
    } else {
        // No folding of "..": through a link to a folder it means the link's target's parent,
        // which only the system knows. Prefixing keeps the name the same file for every other
        // program.
        std::string folder;
        if (os::CurrentFolder(&folder) != 0) return name;
        full = !folder.empty() && IsSeparator(folder.back()) ? folder + name
                                                             : folder + kSeparator + name;
    }
    if (kSeparator != '/') {
        for (char& c : full) {
            if (c == '/') c = kSeparator;
        }
    }
    return full;
}

std::string NameOfFileUrl(const std::string& host, const std::string& path) {
    if (kSeparator == '/') return path;
    if (!host.empty()) return "//" + host + path;
    if (path.size() >= 3 && path[0] == '/' && RootLength(path.substr(1)) >= 2)
        return path.substr(1);
    return path;
}

}  // namespace tolvane
