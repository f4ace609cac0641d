#pragma once

// Internal to document/: the mark of a ".bak" that holds the only good copy of its file while
// that file is written in place.
#include <string>

#include "document/save/backup_copy.h"
#include "os/file.h"
#include "os/folder.h"

namespace tolvane {

struct Place;

// A file beside the ".bak" (NAME.bak.incomplete), which any file system has; where the folder
// takes no new file, an attribute of the ".bak" itself. Put down just before the first byte of
// the file changes: a save killed earlier left the file whole and needs no mark.
class IncompleteMark {
public:
    // Raises IoFailure where it is short of descriptors: that is no reason to write unmarked.
    IncompleteMark(const os::Folder& folder, const std::string& backup, os::File* backup_file);
    IncompleteMark(const IncompleteMark&) = delete;
    IncompleteMark& operator=(const IncompleteMark&) = delete;
    // The write completed, or was undone: the ".bak" is no longer the only good copy.
    void Clear();

private:
    const os::Folder& folder_;
    std::string name_;
    bool sidecar_ = false;
    os::File* attribute_ = nullptr;
};

extern const char kIncompleteAttribute[];

// Whether the ".bak" of `slot` still holds the only good copy of the file at `place`. A mark
// whose file is byte for byte its ".bak" again (the save was killed before it changed a byte, or
// its restore completed) is cleared, and the ".bak" is free to be replaced.
bool StillMarkedIncomplete(const Place& place, BackupSlot& slot);

// Clears a mark an earlier save left, once this save made the file whole again.
void ClearOldMark(const os::Folder& folder, const BackupSlot& slot);

}  // namespace tolvane
