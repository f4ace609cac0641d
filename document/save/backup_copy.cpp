#include "document/save/backup_copy.h"

#include <cerrno>
#include <climits>
#include <utility>

#include "document/failure.h"
#include "document/paths.h"
#include "document/save/block_writer.h"
#include "document/save/file_handle.h"
#include "document/save_types.h"

namespace tolvane {

namespace {

// What the slot's look found at the ".bak" name.
NewFile::NameThere ThereBefore(const BackupSlot& slot) {
    return slot.existing.valid() ? NewFile::NameThere::Taken : NewFile::NameThere::Free;
}

bool NoNewFileThere(const IoFailure& failure) {
    return failure.code() == ShownCode::AccessDenied;
}

// `fresh`: a new file, empty before the copy, which ends where the copy does already.
void FinishCopy(os::File& file, const std::string& name, BackupSource& source,
                Durability durability, bool fresh) {
    BlockWriter out(file, name);
    if (source.bytes) {
        out.Write(*source.bytes);
        out.Flush();
    } else {
        CopyRest(source.file, source.name, out);
    }
    if (const os::Error err =
            fresh ? 0 : file.Truncate(static_cast<std::uint64_t>(out.written()))) {
        ThrowIoFailure(err, name);
    }
    if (source.keep_date) {
        if (const os::Error err = os::SetModificationTime(file, source.meta.info.mtime_ns))
            ThrowIoFailure(err, name);
    }
    if (durability == Durability::Sync) SyncFile(file, name);
}

}  // namespace

std::string BackupDetail(const std::string& name) {
    return "The backup file \"" + FullPath(name) + "\" could not be written.";
}

std::string ReadDetail(const std::string& name) {
    return "The file \"" + FullPath(name) + "\" could not be read.";
}

std::optional<BackupSource> OpenBackupSource(const std::string& name, const std::string& target) {
    try {
        BackupSource source{name, OpenToRead(name), {}};
        source.meta = MetadataSinceOpen(source.file, name);
        return source;
    } catch (const IoFailure& failure) {
        if (failure.sys_errno() == ENOENT) return std::nullopt;
        if (name == target || !failure.detail().empty()) throw;
        throw failure.WithDetail(ReadDetail(name));
    }
}

BackupSlot ExamineBackupSlot(const os::Folder& folder, const std::string& name, bool seen_absent) {
    BackupSlot slot;
    slot.name = name;
    const std::string base = BaseName(name);
    // Every file system takes names of 14 bytes (POSIX's least NAME_MAX): those cost no question.
    constexpr std::size_t kNamesEveryoneTakes = 14;
    if (base.size() > kNamesEveryoneTakes && static_cast<long>(base.size()) > folder.NameLimit()) {
        slot.name_too_long = true;
        return slot;
    }
    if (seen_absent) return slot;
    try {
        os::FileInfo info;
        if (const os::Error err = folder.InfoOf(base, false, &info)) {
            if (err == ENOENT) return slot;
            ThrowIoFailure(err, name);
        }
        if (info.type != os::FileType::Regular)
            throw NotRegularFile(NotRegularFile::When::Saving, name, info.type);
        // Read access lets a failed in-place save restore from it; write access is what counts.
        os::File both;
        if (folder.OpenForReadWrite(base, &both) == 0 &&
            InfoOf(both, name).type == os::FileType::Regular) {
            slot.existing = std::move(both);
            slot.existing_readable = true;
        } else {
            slot.existing = OpenToWriteIn(folder, base, name);
        }
    } catch (const IoFailure& failure) {
        throw failure.WithDetail(failure.detail().empty() ? BackupDetail(name) : failure.detail());
    }
    return slot;
}

WrittenBackup WriteBackup(const os::Folder& folder, BackupSource& source, BackupSlot& slot,
                          const std::string& target, Durability durability, bool commit) {
    WrittenBackup written;
    try {
        try {
            written.fresh.emplace(folder, slot.name, 0600);
        } catch (const IoFailure& failure) {
            if (!NoNewFileThere(failure) || !slot.existing.valid()) throw;
        }
        if (written.fresh) {
            FinishCopy(written.fresh->file(), slot.name, source, durability, true);
            if (!os::GrantNoMore(written.fresh->file(), source.meta))
                ThrowIoFailure(EPERM, slot.name);
            if (!commit) return written;
            written.fresh->Commit(slot.name, ThereBefore(slot));
        } else {
            // The folder takes no new file: the existing ".bak" is reused, narrowed first, since
            // the bytes it is about to hold are only for those who may read the source. Not one
            // with other names: those would lose their contents.
            os::File& file = slot.existing;
            if (InfoOf(file, slot.name).links > 1) ThrowIoFailure(EPERM, slot.name);
            if (!os::GrantNoMore(file, source.meta)) ThrowIoFailure(EPERM, slot.name);
            FinishCopy(file, slot.name, source, durability, false);
            written.in_place = true;
        }
        if (durability == Durability::Sync && commit) {
            const int err = folder.Flush();
            if (err != 0) ThrowIoFailure(err, slot.name);
        }
    } catch (const IoFailure& failure) {
        if (!failure.detail().empty()) throw;
        if (failure.path() != source.name) throw failure.WithDetail(BackupDetail(slot.name));
        if (source.name != target) throw failure.WithDetail(ReadDetail(source.name));
        throw;
    }
    return written;
}

void CommitBackup(WrittenBackup& written, const BackupSlot& slot) {
    if (!written.fresh) return;
    try {
        written.fresh->Commit(slot.name, ThereBefore(slot));
    } catch (const IoFailure& failure) {
        throw failure.WithDetail(BackupDetail(slot.name));
    }
}

bool LinkBackup(const os::Folder& folder, os::File& source, const BackupSlot& slot) {
    const std::string base = BaseName(slot.name);
    if (!slot.existing.valid()) {
        const os::Error err = folder.AddName(source, base);
        if (err == 0) return true;
        if (err != EEXIST) return false;
    }
    // Locked before it has the second name, as a new file is: a sweep takes that name for a
    // killed conversion's only where it can lock the file (leftovers.cpp).
    (void)source.TryLock();
    long limit = LONG_MAX;
    std::string temp;
    if (LinkUnderTemporaryName(
            folder, base, limit,
            [&](const std::string& name) { return folder.AddName(source, name); }, &temp) != 0)
        return false;
    if (const os::Error renamed = folder.Rename(temp, base)) {
        (void)folder.Remove(temp);
        try {
            ThrowIoFailure(renamed, slot.name);
        } catch (const IoFailure& failure) {
            throw failure.WithDetail(BackupDetail(slot.name));
        }
    }
    return true;
}

bool BackupIsFile(const BackupSlot& slot, const os::FileInfo& info) {
    os::FileInfo bak;
    return slot.existing.valid() && slot.existing.Info(&bak) == 0 && bak.device == info.device &&
           bak.inode == info.inode;
}

}  // namespace tolvane
