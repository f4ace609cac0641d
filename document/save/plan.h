#pragma once

// Internal to document/: how a save puts its text in place, decided once for the editor's save
// and the converter's alike.
#include <cstdint>
#include <optional>
#include <string>

#include "document/save/backup_copy.h"
#include "document/save/new_file.h"
#include "document/save/place.h"
#include "os/folder.h"

namespace tolvane {

struct SavePlan {
    enum class Why {
        NewFile,            // nothing is at the name yet: the new file takes it
        Replaceable,        // a new file is renamed over the target
        HardLinks,          // every name of the file must see the new text
        FolderTakesNoFile,  // no new file can be made beside the target, which may be written
        CarriesMore,        // the target carries what no new file can be given
    };

    SavePlan() = default;
    // `fresh` lives in one of the plan's folders.
    SavePlan(const SavePlan&) = delete;
    SavePlan& operator=(const SavePlan&) = delete;

    bool in_place() const {
        return why == Why::HardLinks || why == Why::FolderTakesNoFile || why == Why::CarriesMore;
    }
    void GoInPlace(Why reason) { why = reason; }

    Why why = Why::NewFile;
    // The new file: the one renamed over the target, or, where the text must wait somewhere
    // before it is written in place, that place.
    std::optional<NewFile> fresh;
    os::Folder spill_folder;  // the folder for temporary files, where `fresh` had to go there
    bool backup = false;      // the ".bak" of `slot` is written
    BackupSlot slot;
};

// Checks the ".bak" `name` before anything is written: a name too long for its folder stops the
// save (SaveStopped) unless the user agreed to none (`without_backup`: no backup then), and so
// does a ".bak" that holds the only good copy of an unfinished save.
// `seen_absent`: the caller found no ".bak" there a moment ago, which spares the look.
void PlanBackup(SavePlan& plan, const Place& place, const std::string& shown_target,
                const std::string& name, bool without_backup, bool seen_absent = false);

// Replace or in place, for a target that `exists` with `links` names: a new file beside it,
// unless it has hard links and `text_waits` is false. A folder that takes no new file (code 5)
// means in place where there is a target (with `text_waits`, the new file then goes to the
// folder for temporary files), and there a planned ".bak" that cannot be made either (none to
// reuse, in the same folder) stops the save unless `without_backup`. Raises EditorFileFailure
// (CannotCreateFile) for any other failure to make the new file.
void PlanWrite(SavePlan& plan, const Place& place, const std::string& shown_target, bool exists,
               std::uint64_t links, bool text_waits, bool without_backup);

}  // namespace tolvane
