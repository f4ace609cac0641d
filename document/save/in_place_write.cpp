/*
 * Overwrites an open file from its start and trims it to the new length, so the inode stays the
 * same. If writing fails after the file was changed, the old bytes are put back from a copy.
 * WriteInPlace uses `touched` to track whether any byte reached the file. A failure before that
 * point is rethrown as it came; after it, Restore copies the saved contents back, or, where that
 * fails, the failure says where the old contents were kept.
 */
#include "document/save/in_place_write.h"

#include <cerrno>

#include "document/failure.h"
#include "document/save/block_writer.h"
#include "document/save/file_handle.h"
#include "document/save_types.h"

namespace tolvane {

namespace {

void Rewind(os::File& file, const std::string& name) {
    if (const os::Error err = file.Rewind()) ThrowIoFailure(err, name);
}

// The file ends where the writer stopped; from the start, so that a text no longer than the old
// one needs no new disk space.
void CutAt(os::File& file, long long length, const std::string& name) {
    // The file is cut only when it is longer than what was written: 120 bytes written over a
    // 200-byte file cut it to 120, while a file already at or under the length is left alone.
    if (InfoOf(file, name).size <= length) return;
    if (const os::Error err = file.Truncate(static_cast<std::uint64_t>(length))) {
        ThrowIoFailure(err, name);
    }
}

void Restore(os::File& file, const std::string& target, os::File& copy) {
    Rewind(file, target);
    Rewind(copy, target);
    // This writer has no BeforeFirstWrite hook, and its written() count becomes the restored
    // length that CutAt uses.
    BlockWriter out(file, target);
    CopyRest(copy, target, out);
    CutAt(file, out.written(), target);
    SyncFile(file, target);
}

}  // namespace

void WriteInPlace(os::File& file, const std::string& target,
                  const std::function<void(BlockWriter&)>& write_text, Durability durability,
                  const RestoreCopy& copy, const std::function<std::string()>& keep_copy_name,
                  const std::function<void()>& begin) {
    bool touched = false;
    const auto touch = [&] {
        if (touched) return;
        if (begin) begin();
        touched = true;
    };
    try {
        Rewind(file, target);
        BlockWriter out(file, target);
        out.BeforeFirstWrite(touch);
        write_text(out);
        out.Flush();
        // Shrinking changes the file even when no byte was written: an empty text over a 50-byte
        // file writes nothing, yet the cut alters it, so begin must run first.
        if (InfoOf(file, target).size > out.written()) touch();
        CutAt(file, out.written(), target);
        if (durability == Durability::Sync) SyncFile(file, target);
    } catch (const IoFailure& cause) {
        // No byte reached the file, so it still holds its old contents and the original failure
        // passes on unchanged.
        if (!touched) throw;
        const std::string shown = "\"" + FullPath(target) + "\"";
        if (copy.file == nullptr && copy.name.empty()) {
            throw InPlaceFailure(cause,
                                 shown + " is incomplete: there was no copy to restore it from.",
                                 std::nullopt);
        }
        try {
            if (copy.file == nullptr)
                ThrowIoFailure(EBADF, copy.name);  // named, but not to be read
            Restore(file, target, *copy.file);
        } catch (const IoFailure&) {
            // Restoring failed too, so the file stays incomplete; an unnamed copy is first given a
            // name through keep_copy_name, so that the message can point at it.
            std::string kept = copy.name;
            try {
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
        throw InPlaceFailure(cause, shown + " was restored to its previous contents.",
                             std::nullopt);
    }
}

}  // namespace tolvane
