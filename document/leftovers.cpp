#include "document/leftovers.h"

#include <vector>

#include "document/save/new_file.h"

namespace tolvane {

namespace {

bool SameFile(const os::FileInfo& a, const os::FileInfo& b) {
    return a.device == b.device && a.inode == b.inode;
}

// Nothing another user made, no link and no file with a second name.
bool OursAlone(const os::FileInfo& info) {
    return info.type == os::FileType::Regular && info.links == 1 && os::OwnedByThisUser(info);
}

void RemoveIfLeftOver(const os::Folder& folder, const std::string& name) {
    os::FileInfo seen;
    if (folder.InfoOf(name, false, &seen) != 0 || !OursAlone(seen)) return;
    os::File file;
    os::FileType found = os::FileType::Other;
    if (folder.OpenForRead(name, &file, &found) != 0) return;
    os::FileInfo opened;
    if (file.Info(&opened) != 0 || !SameFile(opened, seen) || !OursAlone(opened) ||
        IsLiveTemporary(opened))
        return;
    // A save under way holds it; where no lock can be taken, nothing shows that none does.
    if (file.TryLock() != 0) return;
    os::FileInfo now;
    if (folder.InfoOf(name, false, &now) != 0 || !SameFile(now, opened)) return;
    (void)folder.Remove(name);
}

}  // namespace

void LeftoverSweep::Sweep(const os::Folder& folder, const std::vector<std::string>& bases) {
    if (!folder.valid()) return;
    FolderKey key;
    if (folder.Identity(&key.first, &key.second) != 0) return;
    std::vector<std::string> candidates;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        auto at = found_.find(key);
        if (at == found_.end()) {
            at = found_.emplace(key, std::multimap<std::string, std::string>()).first;
            std::vector<std::string> names;
            (void)folder.Names(&names);
            for (const std::string& name : names) {
                std::string owner = FileOfTemporary(name);
                if (!owner.empty()) at->second.emplace(std::move(owner), name);
            }
        }
        for (const std::string& base : bases) {
            const auto range = at->second.equal_range(base);
            for (auto it = range.first; it != range.second; ++it) candidates.push_back(it->second);
            at->second.erase(range.first, range.second);
        }
    }
    for (const std::string& name : candidates) RemoveIfLeftOver(folder, name);
}

}  // namespace tolvane
