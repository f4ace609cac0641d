#include "document/paths.h"
#include "os/file.h"
#include "project/sources.h"

namespace tolvane::project {

namespace {

bool Below(const std::string& path, const char* folder) {
    return path.rfind(folder, 0) == 0;
}

}  // namespace

CandidateGuard::Check CandidateGuard::CheckFolder(const std::string& folder) const {
    const std::string candidate =
        folder + (IsSeparator(folder.back()) ? "" : std::string(1, kSeparator)) + name_;
    os::FileInfo info;
    // None, or none the tool could open either.
    if (os::InfoOfPath(candidate, true, &info) != 0) return {};
    if (info.type != os::FileType::Regular) return {true, candidate + " is not a regular file"};
    if (info.size > largest_) {
        return {true, candidate + " is larger than " + std::to_string(largest_ >> 20) + " MiB"};
    }
    std::string real;
    if (os::ResolvedPath(candidate, &real) == 0 &&
        (Below(real, "/proc/") || Below(real, "/sys/"))) {
        return {true, candidate + " is not a file on a disk"};
    }
    return {true, {}};
}

std::string CandidateGuard::RefusalOnTheWay(const std::string& path, bool* present) {
    *present = false;
    std::string folder = FolderOf(path);
    for (;;) {
        auto found = checks_.find(folder);
        if (found == checks_.end()) found = checks_.emplace(folder, CheckFolder(folder)).first;
        if (!found->second.refusal.empty()) return found->second.refusal;
        *present = *present || found->second.present;
        const std::string parent = FolderOf(folder);
        if (parent == folder) return {};
        folder = parent;
    }
}

}  // namespace tolvane::project
