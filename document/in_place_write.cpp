/*
 * Rewrites a file through its open descriptor: it rewinds, writes the text, cuts off any old tail
 * and, when asked, calls fsync. Any IoFailure on the way leads to an attempt to put the previous
 * bytes back from the restore copy. The attempt ends in a thrown InPlaceFailure that carries the
 * first failure. Its message says whether the file was restored, names the file that still holds
 * the old bytes, or says they are lost.
 */
#include "document/in_place_write.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "document/block_writer.h"
#include "document/file_handle.h"
#include "document/io_failure.h"
#include "document/save_pipeline.h"

namespace tolvane {

namespace {

void Rewind(int fd, const std::string& name) {
    if (::lseek(fd, 0, SEEK_SET) != 0) ThrowIoFailure(errno, name);
}

// The file ends where the writer stopped; from the start, so that a text no longer than the old
// one needs no new disk space.
void CutAt(int fd, long long length, const std::string& name) {
    // Truncates only a longer file: with 100 old bytes and 60 written it cuts to 60, while 120
    // written makes no call.
    const struct stat st = StatOf(fd, name);
    if (st.st_size > length && ::ftruncate(fd, static_cast<off_t>(length)) != 0) {
        ThrowIoFailure(errno, name);
    }
}

void Restore(int fd, const std::string& target, int copy) {
    Rewind(fd, target);
    Rewind(copy, target);
    BlockWriter out(fd, target);
    CopyRest(copy, target, out);
    CutAt(fd, out.written(), target);
    SyncFile(fd, target);
}

}  // namespace

void WriteInPlace(int fd, const std::string& target, FileFormat format, std::string_view text,
                  const TextEncoding& encoding, Durability durability, const RestoreCopy& copy,
                  const std::function<std::string()>& keep_copy_name) {
    try {
        Rewind(fd, target);
        BlockWriter out(fd, target);
        WriteFileText(out, format, text, encoding);
        out.Flush();
        CutAt(fd, out.written(), target);
        if (durability == Durability::Sync) SyncFile(fd, target);
    } catch (const IoFailure& cause) {
        const std::string shown = "\"" + FullPath(target) + "\"";
        // Neither a descriptor nor a name means there is nothing to restore from.
        if (copy.fd < 0 && copy.name.empty()) {
            throw InPlaceFailure(cause,
                                 shown + " is incomplete: there was no copy to restore it from.",
                                 std::nullopt);
        }
        try {
            // A copy that has a name but cannot be read counts as a failed restore, so the message
            // can point the user to it.
            if (copy.fd < 0) ThrowIoFailure(EBADF, copy.name);  // named, but not to be read
            Restore(fd, target, copy.fd);
        } catch (const IoFailure&) {
            std::string kept = copy.name;
            try {
                // keep_copy_name is asked only when the copy has no name of its own, and its
                // failure means the old contents are reported lost.
                if (kept.empty()) kept = keep_copy_name();
            } catch (const IoFailure&) {
                throw InPlaceFailure(
                    cause, shown + " is incomplete, and its previous contents could not be kept.",
                    std::nullopt);
            }
            throw InPlaceFailure(
                cause,
                shown + " is incomplete; its previous contents are in \"" + FullPath(kept) + "\".",
                kept);
        }
        // Restoring worked, but the original failure is still raised.
        throw InPlaceFailure(cause, shown + " was restored to its previous contents.",
                             std::nullopt);
    }
}

}  // namespace tolvane
