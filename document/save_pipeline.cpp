#include "document/save_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "document/backup_copy.h"
#include "document/block_writer.h"
#include "document/encoded_save.h"
#include "document/file_handle.h"
#include "document/file_metadata.h"
#include "document/in_place_write.h"
#include "document/new_file.h"
#include "document/paths.h"

namespace tolvane {

InPlaceFailure::InPlaceFailure(const IoFailure& cause, std::string detail,
                               std::optional<std::string> rescue)
    : IoFailure(cause.WithDetail(std::move(detail))), rescue_(std::move(rescue)) {}

namespace {

// Follows symbolic links so that the file a link points to is replaced, not the link.
std::string ResolveLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) return path;
        link.resize(static_cast<std::size_t>(n));
        path = link[0] == '/' ? link : FolderOf(path) + "/" + link;
    }
    return path;
}

std::string Shown(const std::string& name) {
    return "\"" + FullPath(name) + "\"";
}

// The file to be replaced, checked and open for writing; nothing when it does not exist yet.
struct Target {
    std::string file;  // links resolved
    FileHandle writable;
    FileMetadata meta;
    bool exists() const { return writable.valid(); }
};

Target ExamineTarget(const std::string& file) {
    Target target;
    target.file = file;
    struct stat st {};
    // A name that cannot be looked up is reported when creating it fails.
    if (::lstat(file.c_str(), &st) != 0) return target;
    target.writable = OpenToWrite(file);
    target.meta = ReadMetadata(target.writable.get(), file);
    return target;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where an in-place write gets the target's previous bytes back from, and what keeps it open.
struct RestoreSource {
    RestoreCopy copy;
    FileHandle reopened;
    std::optional<NewFile> rescue;

    // The ".bak" holds them, already on disk; unreadable, it can still be named.
    void Reopen(const std::string& backup) {
        copy = {-1, backup};
        try {
            reopened = OpenToRead(backup);
            copy.fd = reopened.get();
        } catch (const IoFailure&) {
        }
    }

    // A copy of the target's own bytes, where the ".bak" is not one; none where it cannot be
    // made, and the write then goes on as the only choice left.
    void MakeRescue(const Target& target) {
        try {
            FileHandle in = OpenToRead(target.file);
            rescue.emplace(target.file, 0600);
            BlockWriter out(rescue->fd(), target.file);
            CopyRest(in.get(), target.file, out);
            SyncFile(rescue->fd(), target.file);
            copy = {rescue->fd(), {}};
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
        BlockWriter out(fresh.fd(), target.file);
        WriteFileText(out, request.format, request.text, request.encoding);
        out.Flush();
        if (target.exists() && !TakeOnAll(fresh.fd(), target.meta)) return false;
        if (request.durability == Durability::Sync) SyncFile(fresh.fd(), target.file);
    } catch (const IoFailure& failure) {
        throw failure.WithDetail(temp_detail);
    }
    fresh.Commit(target.file);
    outcome.identity = IdentityOfOpenFile(fresh.fd());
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
        source ? static_cast<std::uint64_t>(source->meta.st.st_size) : 0;
    const WriteProgress progress(request.progress, backup_size + request.text.size());

    // Every name of a hard-linked file must see the new text, which only writing in place gives.
    bool in_place = target.exists() && target.meta.st.st_nlink > 1;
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

    if (!in_place && Replace(*fresh, target, request, outcome)) return outcome;
    fresh.reset();

    // In place: a copy of the target's bytes must exist, flushed, before its first byte changes.
    const bool backup_is_own = backup && SameFile(source->meta.st, target.meta.st);
    RestoreSource restore;
    if (backup_is_own && backup->fresh) {
        restore.copy = {backup->fresh->fd(), slot.name};
    } else if (backup_is_own && slot.existing_readable) {
        restore.copy = {slot.existing.get(), slot.name};
    } else if (backup_is_own || (request.keep_backup && request.backup_source)) {
        restore.Reopen(slot.name);
    } else {
        restore.MakeRescue(target);
    }
    WriteInPlace(target.writable.get(), target.file, request.format, request.text, request.encoding,
                 request.durability, restore.copy, [&] { return restore.rescue->Keep(); });
    outcome.identity = IdentityOfOpenFile(target.writable.get());
    return outcome;
}

SaveOutcome SavePipeline(const std::string& target, const std::optional<std::string>& backup_source,
                         FileFormat format, std::string_view text, Durability durability) {
    SaveRequest request;
    request.target = target;
    request.backup_source = backup_source;
    request.format = format;
    request.text = text;
    request.durability = durability;
    return SavePipeline(request);
}

}  // namespace tolvane
