/*
 * Works out where a save writes, and checks between steps that the file there is still the one
 * examined. OpenPlace follows links from the given name to the real file and opens the folder of
 * the name, plus the folder of the file when that differs; later lookups are made relative to
 * those open folders. ExamineTarget opens the existing file for writing and records its metadata
 * and identity, and StillThere and TargetAsBackupSource compare against these later. ThrowChanged,
 * ThrowReplacedDuringSave and PowerCutWarning turn what they find into what the user is told.
 */
#include "document/save/place.h"

#include <cerrno>

#include "document/paths.h"
#include "document/save/file_handle.h"

namespace tolvane {

namespace {

// Follows symbolic links so that the file a link points to is replaced, not the link. `looked`
// gets what the last look found where it was no link.
std::string ResolveLinks(std::string path, std::optional<os::FileInfo>& looked) {
    // At most 40 hops, so a loop of links ends. After that, or when a lookup or readlink fails,
    // the path reached so far is returned and `looked` stays unset.
    for (int hops = 0; hops < 40; ++hops) {
        os::FileInfo info;
        if (os::InfoOfPath(path, false, &info) != 0) return path;
        if (info.type != os::FileType::Link) {
            looked = info;
            return path;
        }
        std::string link;
        if (os::ReadLink(path, &link) != 0 || link.empty()) return path;
        // A relative link target is read from the link's own folder: a link "a/f" that holds
        // "../g" gives "a/../g".
        path = IsAbsolute(link) ? link : FolderOf(path) + "/" + link;
    }
    return path;
}

std::string Shown(const std::string& name) {
    return "\"" + FullPath(name) + "\"";
}

void OpenFolderOf(const std::string& name, os::Folder& folder) {
    const std::string path = FolderOf(name);
    const os::Error err = os::OpenFolder(path, &folder);
    // Only shortages are raised here; any other error is not.
    if (Shortage(err)) ThrowIoFailure(err, path);
}

}  // namespace

bool Shortage(os::Error err) {
    return err == EMFILE || err == ENFILE || err == ENOMEM;
}

void OpenPlace(const std::string& target, Place& place) {
    place.file = ResolveLinks(target, place.looked);
    place.base = BaseName(place.file);
    OpenFolderOf(target, place.named_folder);
    // When a link stays within its folder, the one open folder serves both roles; file_folder is
    // opened only when the resolved file lives elsewhere.
    place.elsewhere = FolderOf(place.file) != FolderOf(target);
    if (place.elsewhere) OpenFolderOf(place.file, place.file_folder);
}

void SweepLeftovers(LeftoverSweep* shared, const Place& place, const std::string& shown_target) {
    LeftoverSweep own;
    LeftoverSweep& sweep = shared != nullptr ? *shared : own;
    // The backup takes its name from the name shown to the user, not from the resolved file, and
    // it lives in the named folder.
    const std::string backup = BaseName(shown_target) + ".bak";
    // One look at the folder where the file and its .bak are in the same.
    if (!place.elsewhere) return sweep.Sweep(place.named_folder, {place.base, backup});
    sweep.Sweep(place.folder(), {place.base});
    sweep.Sweep(place.named_folder, {backup});
}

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
        const os::Error err =
            place.folder().OpenForWrite(place.base, info, &target.writable, &found);
        // These errors mean the name changed between the lookup and the open; two retries are
        // made, three tries in all, before they are treated as failures.
        const bool moved = err == ENOENT || err == ELOOP || err == EAGAIN ||
                           (err == os::kNotRegularFile && found == os::FileType::Link);
        if (moved && tries < 2) continue;
        if (err == os::kNotRegularFile)
            throw NotRegularFile(NotRegularFile::When::Saving, place.file, found);
        if (err != 0) ThrowIoFailure(err, place.file);
        break;
    }
    // The metadata comes from the opened file's own open-time info, so the identity describes the
    // file actually held open, not the earlier lookup.
    target.meta = MetadataSinceOpen(target.writable, place.file);
    target.identity = IdentityOfInfo(target.meta.info);
    return target;
}

void ThrowChanged(const std::string& shown_target, const Place& place) {
    using Reason = SaveStopped::Reason;
    const std::string base = BaseName(shown_target);
    os::FileInfo named;
    // Checked in order: first a link now at the shown name, then a resolved file that is gone, and
    // otherwise a plain change.
    if (place.named_folder.InfoOf(base, false, &named) == 0 && named.type == os::FileType::Link) {
        std::string to;
        (void)place.named_folder.ReadLink(base, &to);
        throw SaveStopped(Reason::ReplacedByLink, shown_target, to);
    }
    os::FileInfo there;
    if (place.folder().InfoOf(place.base, false, &there) == ENOENT)
        throw SaveStopped(Reason::Deleted, shown_target, {});
    throw SaveStopped(Reason::Changed, shown_target, {});
}

bool StillThere(const Place& place, const Target& target) {
    os::FileInfo now;
    const os::Error err = place.folder().InfoOf(place.base, false, &now);
    // With no file at the start, the name must still be free; a file that has appeared there since
    // counts as a change.
    if (!target.exists()) return err == ENOENT;
    return err == 0 && now.type == os::FileType::Regular && IdentityOfInfo(now) == target.identity;
}

void ThrowReplacedDuringSave(const std::string& shown_target, const Place& place,
                             std::optional<NewFile>& fresh, Durability durability,
                             const std::function<void(BlockWriter&)>& write_text) {
    std::string kept;
    try {
        // A new file the save already wrote is reused; otherwise the text is written again into a
        // fresh file with mode 0600.
        if (!fresh) {
            fresh.emplace(place.folder(), place.file, 0600);
            BlockWriter out(fresh->file(), place.file);
            write_text(out);
            out.Flush();
        }
        if (durability == Durability::Sync) SyncFile(fresh->file(), place.file);
        // KeepAs never replaces a file. A failure anywhere here leaves `kept` empty, and the stop
        // is still raised, just without a kept name.
        kept = fresh->KeepAs(place.base + ".tolvane-unsaved");
        if (durability == Durability::Sync) (void)place.folder().Flush();
    } catch (const IoFailure&) {
        kept.clear();
    }
    std::string link;
    os::FileInfo now;
    if (place.folder().InfoOf(place.base, false, &now) == 0 && now.type == os::FileType::Link)
        (void)place.folder().ReadLink(place.base, &link);
    throw SaveStopped(SaveStopped::Reason::ReplacedDuringSave, shown_target, kept, link);
}

std::string PowerCutWarning(const std::string& target, int err) {
    // The message is built by throwing and catching an IoFailure, so its text matches what
    // ThrowIoFailure reports for this error.
    IoFailure cause(ShownCode::None, 0);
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

bool SameFile(const os::FileInfo& a, const os::FileInfo& b) {
    return a.device == b.device && a.inode == b.inode;
}

std::optional<BackupSource> TargetAsBackupSource(const std::string& shown_target,
                                                 const Place& place, const Target& target) {
    if (!target.exists()) return std::nullopt;
    os::File file;
    os::FileType found = os::FileType::Other;
    const os::Error err = place.folder().OpenForRead(place.base, &file, &found);
    // As in ExamineTarget, these errors mean the name moved between the lookup and the open, so
    // they are reported as a change of the file rather than as a failure to read it.
    if (err == ENOENT || err == ELOOP ||
        (err == os::kNotRegularFile && found == os::FileType::Link))
        ThrowChanged(shown_target, place);
    if (err == os::kNotRegularFile)
        throw NotRegularFile(NotRegularFile::When::Saving, target.file, found);
    if (err != 0) ThrowIoFailure(err, target.file);
    BackupSource source{target.file, std::move(file), {}};
    source.meta = MetadataSinceOpen(source.file, target.file);
    // The read handle must share device and inode with the writable one from ExamineTarget;
    // otherwise the backup would copy a different file.
    if (!SameFile(source.meta.info, target.meta.info)) ThrowChanged(shown_target, place);
    return source;
}

}  // namespace tolvane
