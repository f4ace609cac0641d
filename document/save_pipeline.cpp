#include "document/save_pipeline.h"

#include <cerrno>
#include <utility>

#include "document/paths.h"
#include "document/save/backup_copy.h"
#include "document/save/block_writer.h"
#include "document/save/file_handle.h"
#include "document/save/in_place_write.h"
#include "document/save/new_file.h"

namespace tolvane {

namespace {

// Follows symbolic links so that the file a link points to is replaced, not the link.
std::string ResolveLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        os::FileInfo info;
        if (os::InfoOfPath(path, false, &info) != 0 || info.type != os::FileType::Link) return path;
        std::string link;
        if (os::ReadLink(path, &link) != 0 || link.empty()) return path;
        path = IsAbsolute(link) ? link : FolderOf(path) + "/" + link;
    }
    return path;
}

std::string Shown(const std::string& name) {
    return "\"" + FullPath(name) + "\"";
}

// The file to be replaced, checked and open for writing; nothing when it does not exist yet.
struct Target {
    std::string file;  // links resolved
    os::File writable;
    os::Metadata meta;
    bool exists() const { return writable.valid(); }
};

Target ExamineTarget(const std::string& file) {
    Target target;
    target.file = file;
    os::FileInfo info;
    // A name that cannot be looked up is reported when creating it fails.
    if (os::InfoOfPath(file, false, &info) != 0) return target;
    target.writable = OpenToWrite(file);
    target.meta = MetadataOf(target.writable, file);
    return target;
}

bool SameFile(const os::FileInfo& a, const os::FileInfo& b) {
    return a.device == b.device && a.inode == b.inode;
}

// Where an in-place write gets the target's previous bytes back from, and what keeps it open.
struct RestoreSource {
    RestoreCopy copy;
    os::File reopened;
    std::optional<NewFile> rescue;

    // The ".bak" holds them, already on disk; unreadable, it can still be named.
    void Reopen(const std::string& backup) {
        copy = {nullptr, backup};
        try {
            reopened = OpenToRead(backup);
            copy.file = &reopened;
        } catch (const IoFailure&) {
        }
    }

    // A copy of the target's own bytes, where the ".bak" is not one; none where it cannot be
    // made, and the write then goes on as the only choice left.
    void MakeRescue(const Target& target) {
        try {
            os::File in = OpenToRead(target.file);
            rescue.emplace(target.file, 0600);
            BlockWriter out(rescue->file(), target.file);
            CopyRest(in, target.file, out);
            SyncFile(rescue->file(), target.file);
            copy = {&rescue->file(), {}};
        } catch (const IoFailure&) {
            rescue.reset();
        }
    }
};

std::string PowerCutWarning(const std::string& target, int err) {
    IoFailure cause(0, 0);
    try {
        ThrowIoFailure(err, target);
    } catch (const IoFailure& failure) {
        cause = failure;
    }
    return Shown(target) +
           " is saved, but the change may not survive a power cut: its folder could "
           "not be flushed (" +
           cause.what() + ").";
}

// Writes the text to a new file that takes on everything the target carries, and renames it
// over the target. False, with nothing changed, where the new file cannot carry it all.
bool Replace(NewFile& fresh, const Target& target, const SaveRequest& request,
             SaveOutcome& outcome) {
    const std::string temp_detail =
        "The temporary file in \"" + FullPath(FolderOf(target.file)) + "\" could not be written.";
    try {
        BlockWriter out(fresh.file(), target.file);
        WriteFileText(out, request.format, request.text, request.encoding);
        out.Flush();
        if (target.exists() && !os::TakeOnAll(fresh.file(), target.meta)) return false;
        if (request.durability == Durability::Sync) SyncFile(fresh.file(), target.file);
    } catch (const IoFailure& failure) {
        throw failure.WithDetail(temp_detail);
    }
    fresh.Commit(target.file);
    outcome.identity = IdentityOfOpenFile(fresh.file());
    if (request.durability == Durability::Sync) {
        if (const int err = SyncFolderOf(target.file))
            outcome.warning = PowerCutWarning(request.target, err);
    }
    return true;
}

}  // namespace

SaveOutcome SavePipeline(const SaveRequest& request) {
    // Every check comes first: nothing is written unless every file may be.
    if (!EncodableIn(request.encoding, request.text)) throw NotEncodable(request.encoding);
    Target target = ExamineTarget(ResolveLinks(request.target));
    std::optional<BackupSource> source;
    BackupSlot slot;
    slot.name = request.target + ".bak";
    if (request.backup_source && !request.keep_backup) {
        source = OpenBackupSource(*request.backup_source, request.target);
        if (source) slot = ExamineBackupSlot(slot.name);
    }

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

    // Every name of a hard-linked file must see the new text, which only writing in place gives.
    bool in_place = target.exists() && target.meta.info.links > 1;
    std::optional<NewFile> fresh;
    if (!in_place) {
        try {
            fresh.emplace(target.file, target.exists() ? 0600 : 0666);
        } catch (const IoFailure& failure) {
            if (!target.exists() || failure.code() != 5) {
                throw CannotCreateFile(request.target, failure.sys_errno());
            }
            in_place = true;  // the folder takes no new file, the target itself may be written
        }
    }

    SaveOutcome outcome;
    std::optional<WrittenBackup> backup;
    if (source && slot.name_too_long) {
        outcome.warning = Shown(request.target) +
                          " is saved without a backup: " + Shown(slot.name) +
                          " would be longer than the file system allows.";
    } else if (source) {
        backup.emplace(WriteBackup(*source, slot, request.target, request.durability));
    }
    progress.reset();
    progress.emplace(text_report, request.text.size());

    if (!in_place && Replace(*fresh, target, request, outcome)) return outcome;
    fresh.reset();

    // In place: a copy of the target's bytes must exist, flushed, before its first byte changes.
    const bool backup_is_own = backup && SameFile(source->meta.info, target.meta.info);
    RestoreSource restore;
    if (backup_is_own && backup->fresh) {
        restore.copy = {&backup->fresh->file(), slot.name};
    } else if (backup_is_own && slot.existing_readable) {
        restore.copy = {&slot.existing, slot.name};
    } else if (backup_is_own || (request.keep_backup && request.backup_source)) {
        restore.Reopen(slot.name);
    } else {
        restore.MakeRescue(target);
    }
    WriteInPlace(target.writable, target.file, request.format, request.text, request.encoding,
                 request.durability, restore.copy, [&] { return restore.rescue->Keep(); });
    outcome.identity = IdentityOfOpenFile(target.writable);
    return outcome;
}

}  // namespace tolvane
