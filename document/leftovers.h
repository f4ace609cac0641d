#pragma once

// What saves that were killed left beside the files they saved.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "os/folder.h"

namespace tolvane {

// Removes the temporary files that killed saves of a file left beside it, and only those: a
// name of the save's own form for that file (.NAME.tolvane-RANDOM.tmp), a regular file of the
// effective user with no other name, and held by no save under way (each holds a lock on its
// temporary files while it lives). No link is followed, and a failure is no failure of the
// save. Each folder is read once in a sweep's life: one sweep per save, or one for a whole run of
// the converter. May be shared between threads.
class LeftoverSweep {
public:
    // Those of the files `bases` in the open `folder`.
    void Sweep(const os::Folder& folder, const std::vector<std::string>& bases);

private:
    using FolderKey = std::pair<std::uint64_t, std::uint64_t>;
    std::mutex mutex_;
    // Of each folder read: the names of the save's form not yet looked at, by their file.
    std::map<FolderKey, std::multimap<std::string, std::string>> found_;
};

}  // namespace tolvane
