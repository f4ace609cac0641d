/*
 * Makes the ".bak" copy of a file before it is saved: OpenBackupSource opens the file and reads
 * its metadata, ExamineBackupSlot checks the backup's name and opens any file already there, and
 * WriteBackup copies the source into a new file or, when none can be made, into that existing one.
 * Failures get a detail naming the backup or the source, unless they already carry one or concern
 * the target itself.
 */
#include "document/backup_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "document/block_writer.h"
#include "document/io_failure.h"
#include "document/paths.h"
#include "document/save_pipeline.h"

namespace tolvane {

namespace {

bool NoNewFileThere(const IoFailure& failure) {
    return failure.code() == 5;
}

void FinishCopy(int fd, const std::string& name, BackupSource& source, Durability durability) {
    BlockWriter out(fd, name);
    CopyRest(source.file.get(), source.name, out);
    // Truncating to the bytes written drops any tail left in a longer existing backup reused in
    // place.
    if (::ftruncate(fd, static_cast<off_t>(out.written())) != 0) ThrowIoFailure(errno, name);
    if (durability == Durability::Sync) SyncFile(fd, name);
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
        source.meta = ReadMetadata(source.file.get(), name);
        return source;
    } catch (const IoFailure& failure) {
        // A source that does not exist gives no backup rather than a failure.
        if (failure.sys_errno() == ENOENT) return std::nullopt;
        // Failures on the target itself, or already detailed, go up unchanged.
        if (name == target || !failure.detail().empty()) throw;
        throw failure.WithDetail(ReadDetail(name));
    }
}

BackupSlot ExamineBackupSlot(const std::string& name) {
    BackupSlot slot;
    slot.name = name;
    // A base name beyond the folder's limit is reported in the slot, not thrown, leaving the
    // caller to decide.
    if (static_cast<long>(BaseName(name).size()) > NameLimitOf(name)) {
        slot.name_too_long = true;
        return slot;
    }
    try {
        struct stat st {};
        // lstat does not follow links, so a link in the backup's place is judged as a link, not as
        // its target.
        if (::lstat(name.c_str(), &st) != 0) {
            if (errno == ENOENT) return slot;
            ThrowIoFailure(errno, name);
        }
        RequireRegularFile(st, name);
        // Read access lets a failed in-place save restore from it; write access is what counts.
        FileHandle both(
            ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        // O_NONBLOCK keeps the open from waiting on a FIFO, and the check on the open handle
        // confirms it is regular; otherwise a write-only handle is kept and existing_readable
        // stays false.
        if (both.valid() && S_ISREG(StatOf(both.get(), name).st_mode)) {
            slot.existing = std::move(both);
            slot.existing_readable = true;
        } else {
            slot.existing = OpenToWrite(name);
        }
    } catch (const IoFailure& failure) {
        throw failure.WithDetail(failure.detail().empty() ? BackupDetail(name) : failure.detail());
    }
    return slot;
}

WrittenBackup WriteBackup(BackupSource& source, BackupSlot& slot, const std::string& target,
                          Durability durability) {
    WrittenBackup written;
    try {
        try {
            written.fresh.emplace(slot.name, 0600);
        } catch (const IoFailure& failure) {
            // Only a NoNewFileThere failure with an existing backup open falls back to reusing
            // that file.
            if (!NoNewFileThere(failure) || !slot.existing.valid()) throw;
        }
        if (written.fresh) {
            FinishCopy(written.fresh->fd(), slot.name, source, durability);
            if (!GrantNoMore(written.fresh->fd(), source.meta)) ThrowIoFailure(EPERM, slot.name);
            written.fresh->Commit(slot.name);
        } else {
            // The folder takes no new file: the existing ".bak" is reused, narrowed first, since
            // the bytes it is about to hold are only for those who may read the source. Not one
            // with other names: those would lose their contents.
            const int fd = slot.existing.get();
            if (StatOf(fd, slot.name).st_nlink > 1) ThrowIoFailure(EPERM, slot.name);
            if (!GrantNoMore(fd, source.meta)) ThrowIoFailure(EPERM, slot.name);
            FinishCopy(fd, slot.name, source, durability);
            written.in_place = true;
        }
        if (durability == Durability::Sync) {
            const int err = SyncFolderOf(slot.name);
            if (err != 0) ThrowIoFailure(err, slot.name);
        }
    } catch (const IoFailure& failure) {
        if (!failure.detail().empty()) throw;
        // A failure on any path but the source is the backup's; one on the source is a read
        // failure unless the source is the target.
        if (failure.path() != source.name) throw failure.WithDetail(BackupDetail(slot.name));
        if (source.name != target) throw failure.WithDetail(ReadDetail(source.name));
        throw;
    }
    return written;
}

}  // namespace tolvane
