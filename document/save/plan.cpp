/*
 * Decides, before anything is written, how a save goes and fills one SavePlan with it. PlanBackup
 * checks the ".bak" slot and sets `backup`. PlanWrite then picks a new file renamed over the
 * target or a write in place, and it reads `backup` and `slot`, so PlanBackup runs first.
 */
#include "document/save/plan.h"

#include "document/failure.h"
#include "document/save/incomplete_mark.h"
#include "document/save_types.h"

namespace tolvane {

void PlanBackup(SavePlan& plan, const Place& place, const std::string& shown_target,
                const std::string& name, bool without_backup, bool seen_absent) {
    using Reason = SaveStopped::Reason;
    plan.slot = ExamineBackupSlot(place.named_folder, name, seen_absent);
    plan.backup = true;
    // A name too long leaves no ".bak" at all, so there is no incomplete mark to look for.
    if (plan.slot.name_too_long) {
        if (!without_backup) throw SaveStopped(Reason::BackupNameTooLong, shown_target, name);
        plan.backup = false;
        return;
    }
    if (StillMarkedIncomplete(place, plan.slot))
        throw SaveStopped(Reason::BackupIncomplete, shown_target, name);
}

void PlanWrite(SavePlan& plan, const Place& place, const std::string& shown_target, bool exists,
               std::uint64_t links, bool text_waits, bool without_backup) {
    using Why = SavePlan::Why;
    // For example, an existing target with 2 links gives HardLinks, one with 1 link gives
    // Replaceable, and no target gives NewFile.
    plan.why = !exists ? Why::NewFile : links > 1 ? Why::HardLinks : Why::Replaceable;
    // A write in place with no text to hold needs no new file.
    if (plan.in_place() && !text_waits) return;
    try {
        // Mode 0600 where a target exists, because the new file then takes on its metadata; 0666
        // for a new name.
        plan.fresh.emplace(place.folder(), place.file, exists ? 0600 : 0666);
        return;
    } catch (const IoFailure& failure) {
        // Only access denied beside an existing target can fall back to writing in place; any
        // other failure, or no target to write over, stops the save.
        if (!exists || failure.code() != ShownCode::AccessDenied)
            throw CannotCreateFile(shown_target, failure.sys_errno());
    }
    plan.GoInPlace(Why::FolderTakesNoFile);
    // Nor a new ".bak", where it lives in the same folder and none is there to reuse.
    if (plan.backup && !plan.slot.existing.valid() && !place.elsewhere) {
        if (!without_backup)
            throw SaveStopped(SaveStopped::Reason::BackupFolderReadOnly, shown_target,
                              plan.slot.name);
        plan.backup = false;
    }
    if (!text_waits) return;
    // The waiting text goes to the folder for temporary files, kept open in `spill_folder`, since
    // `fresh` lives in it.
    const std::string temp = os::TempFolder();
    if (const os::Error err = os::OpenFolder(temp, &plan.spill_folder)) ThrowIoFailure(err, temp);
    plan.fresh.emplace(plan.spill_folder, temp + "/" + place.base, 0600);
}

}  // namespace tolvane
