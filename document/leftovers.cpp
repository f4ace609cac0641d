#include "document/leftovers.h"

#include <utility>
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

// Or a second name of the file `owner` is the ".bak" of, which a conversion killed while it made
// the file itself its ".bak" left (LinkBackup): the file loses nothing but that name.
bool SecondNameOfItsFile(const os::Folder& folder, const std::string& owner,
                         const os::FileInfo& info) {
    constexpr char kBak[] = ".bak";
    constexpr std::size_t kBakSize = sizeof kBak - 1;
    if (info.type != os::FileType::Regular || info.links != 2 || owner.size() <= kBakSize ||
        owner.compare(owner.size() - kBakSize, kBakSize, kBak) != 0)
        return false;
    // Through a link named by the user, as the ".bak" is named after the link.
    os::FileInfo file;
    return folder.InfoOf(owner.substr(0, owner.size() - kBakSize), true, &file) == 0 &&
           SameFile(file, info);
}

void RemoveIfLeftOver(const os::Folder& folder, const std::string& name, const std::string& owner) {
    const auto left_over = [&](const os::FileInfo& info) {
        return OursAlone(info) || SecondNameOfItsFile(folder, owner, info);
    };
    os::FileInfo seen;
    if (folder.InfoOf(name, false, &seen) != 0 || !left_over(seen)) return;
    os::File file;
    os::FileType found = os::FileType::Other;
    if (folder.OpenForRead(name, &file, &found) != 0) return;
    os::FileInfo opened;
    if (file.Info(&opened) != 0 || !SameFile(opened, seen) || !left_over(opened) ||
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
    std::vector<std::pair<std::string, std::string>> candidates;  // the name, whose it is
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
            for (auto it = range.first; it != range.second; ++it)
                candidates.emplace_back(it->second, base);
            at->second.erase(range.first, range.second);
        }
    }
    for (const auto& [name, owner] : candidates) RemoveIfLeftOver(folder, name, owner);
}

}  // namespace tolvane
