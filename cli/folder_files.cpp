#include "cli/folder_files.h"

#include <algorithm>

#include "document/error_text.h"
#include "document/paths.h"
#include "os/file.h"
#include "os/folder.h"
#include "project/line_policy.h"

namespace tolvane::cli {

namespace {

std::string Below(const std::string& folder, const std::string& name) {
    return folder + (IsSeparator(folder.back()) ? "" : std::string(1, kSeparator)) + name;
}

bool IsRegular(const std::string& name) {
    os::FileInfo info;
    return os::InfoOfPath(name, false, &info) == 0 && info.type == os::FileType::Regular;
}

// Whether a part of the name is a .git folder, whose files are git's own.
bool InGitFolder(const std::string& name) {
    std::size_t at = 0;
    while (at <= name.size()) {
        std::size_t end = at;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        if (name.compare(at, end - at, ".git") == 0 && end - at == 4) return true;
        at = end + 1;
    }
    return false;
}

// The files git has below `folder`, where it is in a work tree; false where git lists none, as
// outside every work tree. A work tree git refuses is a failure: walking it would take what
// .gitignore leaves out.
bool TakeGitListed(const std::string& folder, std::vector<std::string>& files,
                   std::vector<std::string>& failures) {
    std::string refused;
    auto listed = GitListedFiles(folder, &refused);
    if (!listed) {
        if (refused.empty()) return false;
        failures.push_back(folder + ": " + refused);
        return true;
    }
    // Tracked files deleted since, links and submodules are listed too.
    for (std::string& name : *listed) {
        if (!InGitFolder(name) && IsRegular(name)) files.push_back(std::move(name));
    }
    return true;
}

void Walk(const std::string& folder, std::vector<std::string>& files,
          std::vector<std::string>& failures) {
    std::vector<std::string> names;
    if (const os::Error err = os::NamesInFolder(folder, &names)) {
        failures.push_back(folder + ": " + SystemErrorText(err));
        return;
    }
    for (const std::string& name : names) {
        if (name == ".git") continue;
        const std::string path = Below(folder, name);
        os::FileInfo info;
        if (os::InfoOfPath(path, false, &info) != 0) continue;  // gone meanwhile
        if (info.type == os::FileType::Folder) {
            // A work tree of its own (a folder of checkouts): the files git has, as if named.
            os::FileInfo dot_git;
            if (os::InfoOfPath(Below(path, ".git"), false, &dot_git) == 0 &&
                TakeGitListed(path, files, failures))
                continue;
            Walk(path, files, failures);
        } else if (info.type == os::FileType::Regular) {
            files.push_back(path);
        }
    }
}

}  // namespace

bool IsFolder(const std::string& name) {
    os::FileInfo info;
    return os::InfoOfPath(name, true, &info) == 0 && info.type == os::FileType::Folder;
}

std::vector<std::string> FilesBelow(const std::string& folder, std::vector<std::string>* failures) {
    std::vector<std::string> files;
    if (InGitFolder(folder)) return files;
    if (!TakeGitListed(folder, files, *failures)) Walk(folder, files, *failures);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    return files;
}

}  // namespace tolvane::cli
