/*
 * Marks a backup as holding the only good copy of a file that is being overwritten, and later
 * decides whether an old mark still matters. The mark is an empty sidecar file named after the
 * backup with ".incomplete" added, or, where the folder takes no new file, an extended attribute
 * on the backup itself. IncompleteMark puts the mark down in its constructor, and Clear removes
 * whichever form was set. StillMarkedIncomplete compares the file with its backup byte for byte
 * and clears a mark whose file has become identical again.
 */
#include "document/save/incomplete_mark.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "document/byte_file.h"
#include "document/failure.h"
#include "document/paths.h"
#include "document/save/file_handle.h"
#include "document/save/place.h"
#include "document/save_types.h"

namespace tolvane {

namespace {

std::string MarkName(const std::string& backup) {
    return BaseName(backup) + ".incomplete";
}

bool Marked(const os::Folder& folder, const BackupSlot& slot) {
    os::FileInfo info;
    // Any successful lookup of the sidecar counts, with no link followed and whatever its type;
    // the attribute is consulted only when the slot holds an open existing backup.
    if (folder.InfoOf(MarkName(slot.name), false, &info) == 0) return true;
    return slot.existing.valid() && os::HasAttribute(slot.existing, kIncompleteAttribute);
}

// Reads all of `size` bytes or fewer at the end; an error gives false.
bool ReadBlock(os::File& file, char* data, std::size_t size, std::size_t* got) {
    *got = 0;
    // One Read may return fewer bytes than asked, so it loops; a zero count means end of file and
    // leaves *got short of size.
    while (*got < size) {
        std::size_t n = 0;
        if (file.Read(data + *got, size - *got, &n) != 0) return false;
        if (n == 0) break;
        *got += n;
    }
    return true;
}

// Whether two open files hold the same bytes; anything that cannot be read is a difference.
bool SameBytes(os::File& a, os::File& b) {
    os::FileInfo ia, ib;
    // Different sizes settle the question without reading. Both files are rewound because earlier
    // reads may have moved their offsets.
    if (a.Info(&ia) != 0 || b.Info(&ib) != 0 || ia.size != ib.size) return false;
    if (a.Rewind() != 0 || b.Rewind() != 0) return false;
    const std::unique_ptr<char[]> block_a(new char[kBlockSize]);
    const std::unique_ptr<char[]> block_b(new char[kBlockSize]);
    for (;;) {
        std::size_t na = 0, nb = 0;
        if (!ReadBlock(a, block_a.get(), kBlockSize, &na) ||
            !ReadBlock(b, block_b.get(), kBlockSize, &nb) || na != nb ||
            std::memcmp(block_a.get(), block_b.get(), na) != 0)
            return false;
        // A short block means both files ended at the same point with equal bytes. A size that is
        // an exact multiple of kBlockSize takes one more round, which reads 0 from each and
        // returns here.
        if (na < kBlockSize) return true;
    }
}

}  // namespace

const char kIncompleteAttribute[] = "user.tolvane.incomplete";

IncompleteMark::IncompleteMark(const os::Folder& folder, const std::string& backup,
                               os::File* backup_file)
    : folder_(folder), name_(MarkName(backup)) {
    os::File mark;
    // A name longer than the folder allows is treated as ENAMETOOLONG without calling CreateNew,
    // which sends the constructor on to the attribute.
    const os::Error err = static_cast<long>(name_.size()) <= folder.NameLimit()
                              ? folder.CreateNew(name_, 0644, &mark)
                              : ENAMETOOLONG;
    // Only a shortage of descriptors or memory stops the save; any other error lets the attribute
    // be tried.
    if (Shortage(err)) ThrowIoFailure(err, backup + ".incomplete");
    if (err == 0) {
        // The sidecar counts only once both it and its folder are flushed; if either flush fails,
        // it is removed and the attribute is tried instead.
        sidecar_ = mark.Flush() == 0 && folder.Flush() == 0;
        if (!sidecar_) (void)folder.Remove(name_);
    }
    if (!sidecar_ && backup_file != nullptr &&
        os::SetAttribute(*backup_file, kIncompleteAttribute, "1") == 0 &&
        backup_file->Flush() == 0) {
        attribute_ = backup_file;
    }
}

void IncompleteMark::Clear() {
    if (sidecar_) (void)folder_.Remove(name_), (void)folder_.Flush();
    if (attribute_ != nullptr) (void)os::RemoveAttribute(*attribute_, kIncompleteAttribute);
    sidecar_ = false;
    attribute_ = nullptr;
}

bool StillMarkedIncomplete(const Place& place, BackupSlot& slot) {
    if (!slot.existing.valid() || !Marked(place.named_folder, slot)) return false;
    os::File file;
    os::FileType found = os::FileType::Other;
    // Failing to open either file proves nothing, so the mark is kept.
    if (place.folder().OpenForRead(place.base, &file, &found) != 0) return true;
    os::File backup;
    if (place.named_folder.OpenForRead(BaseName(slot.name), &backup, &found) != 0) return true;
    if (!SameBytes(file, backup)) return true;
    // The bytes match, so the file is whole again and the leftover mark can go.
    ClearOldMark(place.named_folder, slot);
    return false;
}

void ClearOldMark(const os::Folder& folder, const BackupSlot& slot) {
    (void)folder.Remove(MarkName(slot.name));
    if (slot.existing.valid()) (void)os::RemoveAttribute(slot.existing, kIncompleteAttribute);
}

}  // namespace tolvane
