/*
 * Looks for a file named name_ in each folder from a path's folder up to the root, refusing a
 * candidate that is not a regular file, is larger than largest_, or resolves under /proc/ or
 * /sys/. CheckFolder judges one folder, and FromFolderUp walks up through it, keeping every
 * folder's Check in up_ so that a refusal or a presence found above is taken on by each folder
 * below it. RefusalOnTheWay is the entry point for a file's path.
 */
#include <utility>
#include <vector>

#include "document/paths.h"
#include "os/file.h"
#include "project/sources.h"

namespace tolvane::project {

namespace {

// A prefix test: rfind from position 0 can match only at the start.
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
        // The limit is shown rounded down to whole MiB, so 1 << 20 reads "1 MiB".
        return {true, candidate + " is larger than " + std::to_string(largest_ >> 20) + " MiB"};
    }
    std::string real;
    // A candidate whose path cannot be resolved is not refused for this.
    if (os::ResolvedPath(candidate, &real) == 0 &&
        (Below(real, "/proc/") || Below(real, "/sys/"))) {
        return {true, candidate + " is not a file on a disk"};
    }
    return {true, {}};
}

const CandidateGuard::Check& CandidateGuard::FromFolderUp(const std::string& folder) {
    const auto known = up_.find(folder);
    if (known != up_.end()) return known->second;
    // Up from the folder, each one not yet known looked at, to one that is known, refuses or is
    // the root: nothing above a refusal is looked at on its behalf.
    std::vector<std::pair<std::string, Check>> on_the_way;
    const Check* above = nullptr;
    for (std::string at = folder;;) {
        Check check = CheckFolder(at);
        const bool refused = !check.refusal.empty();
        std::string parent = FolderOf(at);
        on_the_way.emplace_back(std::move(at), std::move(check));
        // The root is reached when FolderOf returns the folder it was given.
        if (refused || parent == on_the_way.back().first) break;
        const auto found = up_.find(parent);
        if (found != up_.end()) {
            above = &found->second;
            break;
        }
        at = std::move(parent);
    }
    // Folders are settled from the top down, so each one takes its parent's refusal and presence.
    // The folder asked for is emplaced last, and that entry is returned.
    for (auto at = on_the_way.rbegin(); at != on_the_way.rend(); ++at) {
        Check& check = at->second;
        // A folder that refuses keeps its own refusal.
        if (check.refusal.empty() && above != nullptr) {
            check.refusal = above->refusal;
            check.present = check.present || above->present;
        }
        above = &up_.emplace(std::move(at->first), std::move(check)).first->second;
    }
    return *above;
}

std::string CandidateGuard::RefusalOnTheWay(const std::string& path, bool* present) {
    const Check& check = FromFolderUp(FolderOf(path));
    *present = check.present;
    return check.refusal;
}

}  // namespace tolvane::project
