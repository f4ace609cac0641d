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

// The folders a save works in, each opened once: the one of the name the user gave (its ".bak"
// lives there) and the one of the file that name leads to, the same one unless a link leads
// elsewhere.
struct Place {
    std::string file;  // links resolved
    std::string base;  // the file's single name in `folder()`
    os::Folder named_folder;
    os::Folder file_folder;
    const os::Folder& folder() const { return file_folder.valid() ? file_folder : named_folder; }
};

// Out of descriptors or memory for the moment: no fact about the folder, and taken for one it
// would make the target look deleted or changed.
bool Shortage(os::Error err) {
    return err == EMFILE || err == ENFILE || err == ENOMEM;
}

void OpenFolderOf(const std::string& name, os::Folder& folder) {
    const std::string path = FolderOf(name);
    // A folder that cannot be opened is reported when creating a file in it fails.
    const os::Error err = os::OpenFolder(path, &folder);
    if (Shortage(err)) ThrowIoFailure(err, path);
}

void OpenPlace(const std::string& target, Place& place) {
    place.file = ResolveLinks(target);
    place.base = BaseName(place.file);
    OpenFolderOf(target, place.named_folder);
    if (FolderOf(place.file) != FolderOf(target)) OpenFolderOf(place.file, place.file_folder);
}

// The file to be replaced, checked and open for writing; nothing when it does not exist yet.
struct Target {
    std::string file;  // links resolved
    os::File writable;
    os::Metadata meta;
    FileIdentity identity;  // as checked: what the name must still stand for when it is replaced
    bool exists() const { return writable.valid(); }
};

Target ExamineTarget(const Place& place) {
    Target target;
    target.file = place.file;
    // Between the look and the open another program may take the name away, put a link there or
    // another file: that is a change of the file, told as such, not a failure to open it.
    for (int tries = 0;; ++tries) {
        os::FileInfo info;
        // A name that cannot be looked up is reported when creating it fails.
        if (place.folder().InfoOf(place.base, false, &info) != 0) return target;
        // A link where the links were just followed: put there since, and not to be followed now.
        if (info.type == os::FileType::Link) {
            std::string to;
            (void)place.folder().ReadLink(place.base, &to);
            throw SaveStopped(SaveStopped::Reason::ReplacedByLink, place.file, to);
        }
        os::FileType found = os::FileType::Other;
        const os::Error err = place.folder().OpenForWrite(place.base, &target.writable, &found);
        const bool moved = err == ENOENT || err == ELOOP || err == EAGAIN ||
                           (err == os::kNotRegularFile && found == os::FileType::Link);
        if (moved && tries < 2) continue;
        if (err == os::kNotRegularFile) ThrowNotRegularFile(found, place.file);
        if (err != 0) ThrowIoFailure(err, place.file);
        break;
    }
    target.meta = MetadataOf(target.writable, place.file);
    target.identity = IdentityOfInfo(target.meta.info);
    return target;
}

// Why the name the user gave no longer stands for the version expected.
[[noreturn]] void ThrowChanged(const SaveRequest& request, const Place& place) {
    using Reason = SaveStopped::Reason;
    const std::string base = BaseName(request.target);
    os::FileInfo named;
    if (place.named_folder.InfoOf(base, false, &named) == 0 && named.type == os::FileType::Link) {
        std::string to;
        (void)place.named_folder.ReadLink(base, &to);
        throw SaveStopped(Reason::ReplacedByLink, request.target, to);
    }
    os::FileInfo there;
    if (place.folder().InfoOf(place.base, false, &there) == ENOENT)
        throw SaveStopped(Reason::Deleted, request.target, {});
    throw SaveStopped(Reason::Changed, request.target, {});
}

void CheckVersion(const SaveRequest& request, const Place& place, const Target& target) {
    if (!request.replaces) return;
    if (request.recreate ? target.exists()
                         : !target.exists() || target.identity != *request.replaces)
        ThrowChanged(request, place);
}

// Whether the name still stands for the file examined (or for nothing, where there was none).
bool StillThere(const Place& place, const Target& target) {
    os::FileInfo now;
    const os::Error err = place.folder().InfoOf(place.base, false, &now);
    if (!target.exists()) return err == ENOENT;
    return err == 0 && now.type == os::FileType::Regular && IdentityOfInfo(now) == target.identity;
}

// Another program's version took the name during the save: it stays, and the new text is kept
// beside it in `fresh`, or in a file made for it where there is none.
[[noreturn]] void ThrowReplacedDuringSave(const SaveRequest& request, const Place& place,
                                          std::optional<NewFile>& fresh) {
    std::string kept;
    try {
        if (!fresh) {
            fresh.emplace(place.folder(), place.file, 0600);
            BlockWriter out(fresh->file(), place.file);
            WriteFileText(out, request.format, request.text);
            out.Flush();
        }
        if (request.durability == Durability::Sync) SyncFile(fresh->file(), place.file);
        kept = fresh->KeepAs(place.base + ".tolvane-unsaved");
        if (request.durability == Durability::Sync) (void)place.folder().Flush();
    } catch (const IoFailure&) {
        kept.clear();
    }
    std::string link;
    os::FileInfo now;
    if (place.folder().InfoOf(place.base, false, &now) == 0 && now.type == os::FileType::Link)
        (void)place.folder().ReadLink(place.base, &link);
    throw SaveStopped(SaveStopped::Reason::ReplacedDuringSave, request.target, kept, link);
}

// A ".bak" whose file was being written in place when the save stopped holds the only good copy
// of it. The mark is a file beside the ".bak", which any file system has; where the folder takes
// no new file, an attribute of the ".bak" itself.
const char kIncompleteAttribute[] = "user.tolvane.incomplete";

std::string IncompleteMarkName(const std::string& backup) {
    return BaseName(backup) + ".incomplete";
}

bool MarkedIncomplete(const os::Folder& folder, const BackupSlot& slot) {
    os::FileInfo info;
    if (folder.InfoOf(IncompleteMarkName(slot.name), false, &info) == 0) return true;
    return slot.existing.valid() && os::HasAttribute(slot.existing, kIncompleteAttribute);
}

class IncompleteMark {
public:
    IncompleteMark(const os::Folder& folder, const std::string& backup, os::File* file)
        : folder_(folder), name_(IncompleteMarkName(backup)) {
        os::File mark;
        const os::Error err = static_cast<long>(name_.size()) <= folder.NameLimit()
                                  ? folder.CreateNew(name_, 0644, &mark)
                                  : ENAMETOOLONG;
        // No mark for want of a descriptor is no reason to write unmarked: the write has not begun.
        if (Shortage(err)) ThrowIoFailure(err, backup + ".incomplete");
        if (err == 0) {
            sidecar_ = mark.Flush() == 0 && folder.Flush() == 0;
            if (!sidecar_) (void)folder.Remove(name_);
        }
        if (!sidecar_ && file != nullptr &&
            os::SetAttribute(*file, kIncompleteAttribute, "1") == 0 && file->Flush() == 0) {
            attribute_ = file;
        }
    }
    // The write completed, or was undone: the ".bak" is no longer the only good copy.
    void Clear() {
        if (sidecar_) (void)folder_.Remove(name_), (void)folder_.Flush();
        if (attribute_ != nullptr) (void)os::RemoveAttribute(*attribute_, kIncompleteAttribute);
        sidecar_ = false;
        attribute_ = nullptr;
    }

private:
    const os::Folder& folder_;
    std::string name_;
    bool sidecar_ = false;
    os::File* attribute_ = nullptr;
};

// Clears a mark an earlier save left, once this save made the target whole again.
void ClearOldMark(const os::Folder& folder, const BackupSlot& slot) {
    (void)folder.Remove(IncompleteMarkName(slot.name));
    if (slot.existing.valid()) (void)os::RemoveAttribute(slot.existing, kIncompleteAttribute);
}

bool SameFile(const os::FileInfo& a, const os::FileInfo& b) {
    return a.device == b.device && a.inode == b.inode;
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
            if (!SameFile(InfoOf(in, target.file), target.meta.info)) return false;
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
// over the target, if the name still stands for it. False, with nothing changed, where the new
// file cannot carry it all.
bool Replace(std::optional<NewFile>& fresh, const Place& place, const Target& target,
             const SaveRequest& request, SaveOutcome& outcome) {
    const std::string temp_detail =
        "The temporary file in \"" + FullPath(FolderOf(target.file)) + "\" could not be written.";
    try {
        BlockWriter out(fresh->file(), target.file);
        WriteFileText(out, request.format, request.text, request.encoding);
        out.Flush();
        if (target.exists() && !os::TakeOnAll(fresh->file(), target.meta)) return false;
        if (!target.exists() && request.recreate && request.replaces) {
            const FileIdentity& was = *request.replaces;
            (void)os::GiveOwnerAndMode(fresh->file(), was.owner, was.group, was.mode);
        }
        if (request.durability == Durability::Sync) SyncFile(fresh->file(), target.file);
    } catch (const IoFailure& failure) {
        throw failure.WithDetail(temp_detail);
    }
    if (!StillThere(place, target)) ThrowReplacedDuringSave(request, place, fresh);
    fresh->Commit(target.file);
    outcome.identity = IdentityOfOpenFile(fresh->file());
    if (request.durability == Durability::Sync) {
        if (const int err = place.folder().Flush())
            outcome.warning = PowerCutWarning(request.target, err);
    }
    return true;
}

// The backup source when it is the target itself: the very file whose version was checked. A
// name that stands for another file by now, or for none, is a change of the file.
std::optional<BackupSource> TargetAsBackupSource(const SaveRequest& request, const Place& place,
                                                 const Target& target) {
    if (!target.exists()) return std::nullopt;
    os::File file;
    os::FileType found = os::FileType::Other;
    const os::Error err = place.folder().OpenForRead(place.base, &file, &found);
    if (err == ENOENT || err == ELOOP ||
        (err == os::kNotRegularFile && found == os::FileType::Link))
        ThrowChanged(request, place);
    if (err == os::kNotRegularFile) ThrowNotRegularFile(found, target.file);
    if (err != 0) ThrowIoFailure(err, target.file);
    BackupSource source{target.file, std::move(file), {}};
    source.meta = MetadataOf(source.file, target.file);
    if (!SameFile(source.meta.info, target.meta.info)) ThrowChanged(request, place);
    return source;
}

}  // namespace

SaveOutcome SavePipeline(const SaveRequest& request) {
    using Reason = SaveStopped::Reason;
    // Every check comes first: nothing is written unless every file may be.
    if (!EncodableIn(request.encoding, request.text)) throw NotEncodable(request.encoding);
    Place place;
    OpenPlace(request.target, place);
    Target target = ExamineTarget(place);
    CheckVersion(request, place, target);
    std::optional<BackupSource> source;
    BackupSlot slot;
    slot.name = request.target + ".bak";
    if (request.backup_source && !request.keep_backup) {
        source = *request.backup_source == request.target
                     ? TargetAsBackupSource(request, place, target)
                     : OpenBackupSource(*request.backup_source, request.target);
        if (source) slot = ExamineBackupSlot(place.named_folder, slot.name);
        if (source && slot.name_too_long) {
            if (!request.without_backup)
                throw SaveStopped(Reason::BackupNameTooLong, request.target, slot.name);
            source.reset();
        }
        if (source && slot.existing.valid() && MarkedIncomplete(place.named_folder, slot))
            throw SaveStopped(Reason::BackupIncomplete, request.target, slot.name);
    } else if (request.keep_backup) {
        os::FileInfo info;
        if (place.named_folder.InfoOf(BaseName(slot.name), false, &info) == 0)
            (void)place.named_folder.OpenForReadWrite(BaseName(slot.name), &slot.existing);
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
            fresh.emplace(place.folder(), target.file, target.exists() ? 0600 : 0666);
        } catch (const IoFailure& failure) {
            if (!target.exists() || failure.code() != 5) {
                throw CannotCreateFile(request.target, failure.sys_errno());
            }
            in_place = true;  // the folder takes no new file, the target itself may be written
            // Nor a new ".bak", where it lives in the same folder and none is there to reuse.
            if (source && !slot.existing.valid() && !place.file_folder.valid()) {
                if (!request.without_backup)
                    throw SaveStopped(Reason::BackupFolderReadOnly, request.target, slot.name);
                source.reset();
            }
        }
    }

    SaveOutcome outcome;
    std::optional<WrittenBackup> backup;
    if (source) {
        backup.emplace(
            WriteBackup(place.named_folder, *source, slot, request.target, request.durability));
    }
    progress.reset();
    progress.emplace(text_report, request.text.size());

    if (!in_place && Replace(fresh, place, target, request, outcome)) {
        if (request.keep_backup) ClearOldMark(place.named_folder, slot);
        return outcome;
    }
    fresh.reset();

    // In place: a copy of the target's bytes must exist, flushed, before its first byte changes.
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
    if (!StillThere(place, target)) ThrowReplacedDuringSave(request, place, fresh);
    // Until the text is whole, the ".bak" is the only good copy: the next save must not replace
    // it, even after a crash.
    std::optional<IncompleteMark> mark;
    if (!restore.copy.name.empty()) mark.emplace(place.named_folder, slot.name, backup_file);
    try {
        WriteInPlace(target.writable, target.file, request.format, request.text, request.encoding,
                     request.durability, restore.copy, [&] { return restore.rescue->Keep(); });
    } catch (const InPlaceFailure& failure) {
        if (mark && !failure.rescue()) mark->Clear();  // restored: the file is whole again
        throw;
    }
    if (mark) mark->Clear();
    if (request.keep_backup) ClearOldMark(place.named_folder, slot);
    outcome.identity = IdentityOfOpenFile(target.writable);
    return outcome;
}

}  // namespace tolvane
