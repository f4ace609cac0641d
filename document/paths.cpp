#include "document/paths.h"

#include <cstring>

#include "os/file.h"

namespace tolvane {

std::string SystemErrorText(int err) {
    std::string text = std::strerror(err);
    while (!text.empty() && std::strchr(" \t\r\n.", text.back()) != nullptr) text.pop_back();
    return text;
}

std::string FullPath(const std::string& name) {
    if (!name.empty() && name[0] == '/') return name;
    // No folding of "..": through a link to a folder it means the link's target's parent, which
    // only the system knows. Prefixing keeps the name the same file for every other program.
    std::string folder;
    if (os::CurrentFolder(&folder) != 0) return name;
    return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace tolvane
