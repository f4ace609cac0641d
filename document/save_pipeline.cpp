#include "document/save_pipeline.h"

#include <cerrno>
#include <utility>

#include "document/paths.h"
#include "document/save/backup_copy.h"
#include "document/save/block_writer.h"
#include "document/save/file_handle.h"
#include "document/save/in_place_write.h"
#include "document/save/incomplete_mark.h"
#include "document/save/new_file.h"
#include "document/save/place.h"
#include "document/save/plan.h"

namespace tolvane {

namespace {

// The bytes the save writes for the request's text.
void WriteRequestText(BlockWriter& out, const SaveRequest& request) {
    if (request.written_text == nullptr) {
        WriteFileText(out, request.format, request.text, request.encoding);
        return;
    }
    if (const os::Error err = request.written_text->Rewind()) ThrowIoFailure(err, request.target);
    CopyRest(*request.written_text, request.target, out);
}

void SetModificationTime(os::File& file, const SaveRequest& request, const std::string& name) {
    if (!request.mtime_ns) return;
    if (const os::Error err = os::SetModificationTime(file, *request.mtime_ns))
        ThrowIoFailure(err, name);
}

void CheckVersion(const SaveRequest& request, const Place& place, const Target& target) {
    if (!request.replaces) return;
    if (request.recreate ? target.exists()
                         : !target.exists() || target.identity != *request.replaces)
        ThrowChanged(request.target, place);
}

// Where an in-place write gets the target's previous bytes back from, and what keeps it open.
struct RestoreSource {
    RestoreCopy copy;
    os::File reopened;
    os::Folder temp_folder;
    std::optional<NewFile> rescue;

    // The ".bak" holds them, already on disk; unreadable, it can still be named.
    void Reopen(const os::Folder& folder, const std::string& backup) {
        copy = {nullptr, backup};
        try {
            reopened = OpenToReadIn(folder, BaseName(backup), backup);
            copy.file = &reopened;
        } catch (const IoFailure& failure) {
            if (Shortage(failure.sys_errno())) throw;
        }
    }

    // A copy of the target's own bytes, where the ".bak" is not one: beside it, or where the
    // folder takes no new file, in the folder for temporary files; none where neither can be
    // made, and the write then goes on as the only choice left.
    void MakeRescue(const Place& place, const Target& target) {
        if (!TryRescue(place, place.folder(), place.file, target)) {
            const std::string temp = os::TempFolder();
            const os::Error err = os::OpenFolder(temp, &temp_folder);
            if (Shortage(err)) ThrowIoFailure(err, temp);
            if (err == 0) (void)TryRescue(place, temp_folder, temp + "/" + place.base, target);
        }
    }

    bool TryRescue(const Place& place, const os::Folder& folder, const std::string& beside,
                   const Target& target) {
        try {
            os::File in = OpenToReadIn(place.folder(), place.base, target.file);
            if (!SameFile(InfoSinceOpen(in, target.file), target.meta.info)) return false;
            rescue.emplace(folder, beside, 0600);
            BlockWriter out(rescue->file(), target.file);
            CopyRest(in, target.file, out);
            SyncFile(rescue->file(), target.file);
            copy = {&rescue->file(), {}};
            return true;
        } catch (const IoFailure& failure) {
            rescue.reset();
            // Writing on without a copy is for a place that takes none, not for a moment short
            // of descriptors: that fails the save before its first byte.
            if (Shortage(failure.sys_errno())) throw;
            return false;
        }
    }
};

// Writes the text to a new file that takes on everything the target carries, and renames it
// over the target, if the name still stands for it. False, with nothing changed, where the new
// file cannot carry it all.
bool Replace(SavePlan& plan, const Place& place, const Target& target, const SaveRequest& request,
             SaveOutcome& outcome) {
    std::optional<NewFile>& fresh = plan.fresh;
    const std::string temp_detail =
        "The temporary file in \"" + FullPath(FolderOf(target.file)) + "\" could not be written.";
    try {
        BlockWriter out(fresh->file(), target.file);
        WriteRequestText(out, request);
        out.Flush();
        if (target.exists() && !os::TakeOnAll(fresh->file(), target.meta)) {
            plan.GoInPlace(SavePlan::Why::CarriesMore);
            return false;
        }
        if (!target.exists() && request.recreate && request.replaces) {
            const FileIdentity& was = *request.replaces;
            (void)os::GiveOwnerAndMode(fresh->file(), was.owner, was.group, was.mode);
        }
        SetModificationTime(fresh->file(), request, target.file);
        if (request.durability == Durability::Sync) SyncFile(fresh->file(), target.file);
    } catch (const IoFailure& failure) {
        throw failure.WithDetail(temp_detail);
    }
    if (!StillThere(place, target))
        ThrowReplacedDuringSave(request.target, place, fresh, request.durability,
                                [&](BlockWriter& out) { WriteRequestText(out, request); });
    fresh->Commit(target.file,
                  target.exists() ? NewFile::NameThere::Taken : NewFile::NameThere::Free);
    outcome.identity = IdentityOfOpenFile(fresh->file());
    if (request.durability == Durability::Sync) {
        if (const int err = place.folder().Flush())
            outcome.warning = PowerCutWarning(request.target, err);
    }
    return true;
}

// The backup source the request asks for, its ".bak" planned; none where there is nothing to
// keep, or the user agreed to none. A ".bak" kept as it is stays open, for restoring from it.
std::optional<BackupSource> PlannedBackupSource(const SaveRequest& request, const Place& place,
                                                const Target& target, SavePlan& plan) {
    plan.slot.name = request.target + ".bak";
    if (request.keep_backup) {
        os::FileInfo info;
        const std::string base = BaseName(plan.slot.name);
        if (place.named_folder.InfoOf(base, false, &info) == 0)
            (void)place.named_folder.OpenForReadWrite(base, &plan.slot.existing);
        return std::nullopt;
    }
    if (!request.backup_source) return std::nullopt;
    std::optional<BackupSource> source =
        *request.backup_source == request.target
            ? TargetAsBackupSource(request.target, place, target)
            : OpenBackupSource(*request.backup_source, request.target);
    if (!source) return source;
    // A save that keeps the file's time keeps its backup's too.
    if (request.mtime_ns) source->keep_date = true;
    PlanBackup(plan, place, request.target, plan.slot.name, request.without_backup);
    return source;
}

// In place: a copy of the target's bytes must exist, flushed, before its first byte changes.
SaveOutcome WriteOver(const SaveRequest& request, const Place& place, Target& target,
                      SavePlan& plan, std::optional<BackupSource>& source,
                      std::optional<WrittenBackup>& backup) {
    BackupSlot& slot = plan.slot;
    const bool backup_is_own = backup && SameFile(source->meta.info, target.meta.info);
    RestoreSource restore;
    os::File* backup_file = nullptr;
    if (backup_is_own && backup->fresh) {
        restore.copy = {&backup->fresh->file(), slot.name};
        backup_file = &backup->fresh->file();
    } else if (backup_is_own && slot.existing_readable) {
        restore.copy = {&slot.existing, slot.name};
        backup_file = &slot.existing;
    } else if (backup_is_own || (request.keep_backup && request.backup_source)) {
        restore.Reopen(place.named_folder, slot.name);
        backup_file = slot.existing.valid() ? &slot.existing : nullptr;
    } else {
        restore.MakeRescue(place, target);
    }
    if (!StillThere(place, target))
        ThrowReplacedDuringSave(request.target, place, plan.fresh, request.durability,
                                [&](BlockWriter& out) { WriteRequestText(out, request); });
    // From the first byte changed until the text is whole, the ".bak" is the only good copy: the
    // next save must not replace it, even after a crash.
    std::optional<IncompleteMark> mark;
    const auto begin = [&] {
        if (!restore.copy.name.empty()) mark.emplace(place.named_folder, slot.name, backup_file);
    };
    try {
        WriteInPlace(
            target.writable, target.file, [&](BlockWriter& out) { WriteRequestText(out, request); },
            request.durability, restore.copy, [&] { return restore.rescue->Keep(); }, begin);
    } catch (const InPlaceFailure& failure) {
        if (mark && !failure.rescue()) mark->Clear();  // restored: the file is whole again
        throw;
    }
    if (mark) mark->Clear();
    if (request.mtime_ns) {
        SetModificationTime(target.writable, request, target.file);
        if (request.durability == Durability::Sync) SyncFile(target.writable, target.file);
    }
    if (request.keep_backup) ClearOldMark(place.named_folder, slot);
    SaveOutcome outcome;
    outcome.identity = IdentityOfOpenFile(target.writable);
    return outcome;
}

}  // namespace

SaveOutcome SavePipeline(const SaveRequest& request) {
    // Every check comes first: nothing is written unless every file may be.
    if (!EncodableIn(request.encoding, request.text)) throw NotEncodable(request.encoding);
    Place place;
    OpenPlace(request.target, place);
    Target target = ExamineTarget(place);
    CheckVersion(request, place, target);
    SweepLeftovers(request.leftovers, place, request.target);
    SavePlan plan;
    std::optional<BackupSource> source = PlannedBackupSource(request, place, target, plan);
    if (!plan.backup) source.reset();

    const std::uint64_t backup_size =
        source ? static_cast<std::uint64_t>(source->meta.info.size) : 0;
    // Each part counts its own bytes: one total for both would read as a file of twice the size.
    const auto report = [&request](SavePhase phase) -> WriteProgress::Report {
        if (!request.progress) return nullptr;
        return [&request, phase](std::uint64_t written, std::uint64_t total) {
            request.progress(phase, written, total);
        };
    };
    const WriteProgress::Report backup_report = report(SavePhase::Backup);
    const WriteProgress::Report text_report = report(SavePhase::Text);
    std::optional<WriteProgress> progress;
    progress.emplace(backup_report, backup_size);

    const std::uint64_t links = target.exists() ? target.meta.info.links : 0;
    PlanWrite(plan, place, request.target, target.exists(), links, false, request.without_backup);
    if (!plan.backup) source.reset();
    std::optional<WrittenBackup> backup;
    if (source) {
        backup.emplace(WriteBackup(place.named_folder, *source, plan.slot, request.target,
                                   request.durability));
    }
    progress.reset();
    progress.emplace(text_report, request.text.size());

    SaveOutcome outcome;
    if (!plan.in_place() && Replace(plan, place, target, request, outcome)) {
        if (request.keep_backup) ClearOldMark(place.named_folder, plan.slot);
        return outcome;
    }
    plan.fresh.reset();
    return WriteOver(request, place, target, plan, source, backup);
}

}  // namespace tolvane
