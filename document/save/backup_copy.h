#pragma once

// Internal to document/: the ".bak" a save keeps of the document's previous contents.
#include <optional>
#include <string>

#include "document/save/new_file.h"
#include "document/save_types.h"
#include "os/file.h"
#include "os/folder.h"
#include "os/metadata.h"

namespace tolvane {

// The backup source, open and checked, with what its copy must carry.
struct BackupSource {
    std::string name;
    os::File file;
    os::Metadata meta;
    bool keep_date = false;  // the copy gets the source's modification time
    // Every byte of the source, read already from `file`: copied from here, not read again.
    std::optional<std::string> bytes = std::nullopt;
};

// Opens the backup source; nothing when it is gone (there is nothing left to keep). Raises
// IoFailure for any other failure, with a second line naming it unless it is `target`.
std::optional<BackupSource> OpenBackupSource(const std::string& name, const std::string& target);

// The ".bak" as it is before the save: checked, and open for writing when it exists.
struct BackupSlot {
    std::string name;
    os::File existing;  // open for writing (and reading where allowed) when it exists
    bool existing_readable = false;
    bool name_too_long = false;  // no file of this name can exist here
};

// Checks the ".bak" `name` (a full name, its file in the open `folder`) before anything is
// written: a file in its place must be a regular file the effective user may write. Raises
// IoFailure naming it. `seen_absent`: the caller found no file there a moment ago; the slot is
// then taken as free without a look (a file that took the name since is replaced by a rename).
BackupSlot ExamineBackupSlot(const os::Folder& folder, const std::string& name,
                             bool seen_absent = false);

// The written ".bak": where its copy can be read back from.
struct WrittenBackup {
    std::optional<NewFile> fresh;  // a new file now named as the ".bak"
    bool in_place = false;         // the existing ".bak" was overwritten (slot.existing)
};

// Copies `source` into the ".bak" of `slot`: into a new file renamed onto it, or, where the
// folder takes no new file, into the existing ".bak" in place, which is given no more access
// than its source first. Complete and flushed (with its folder) on return. Raises IoFailure
// naming the ".bak" (or the source, when reading it failed and it is not `target`).
// With `commit` false a new file is written but not yet named: CommitBackup names it, and
// flushing it is the caller's business.
WrittenBackup WriteBackup(const os::Folder& folder, BackupSource& source, BackupSlot& slot,
                          const std::string& target, Durability durability, bool commit = true);
void CommitBackup(WrittenBackup& written, const BackupSlot& slot);

// Makes the very file `source` (open, its one name in `folder`) the ".bak" of `slot`, beside it in
// the same folder, by giving it the ".bak" name as a second name: nothing is copied, and the
// ".bak" is the old file itself, its bytes, times, owner, permissions and attributes. An earlier
// ".bak" is replaced only once the file has a name of TemporaryName's form beside it, by a rename
// over it. For the moment before the file's own name goes to its new text: until then the file
// has two names. False where the file system gives no file a second name, or not this one (the
// caller copies it then); raises IoFailure naming the ".bak" when the rename fails.
bool LinkBackup(const os::Folder& folder, os::File& source, const BackupSlot& slot);
// Whether the ".bak" of `slot` is the file `info` itself: what LinkBackup leaves when the
// conversion is killed before the new text takes the file's name.
bool BackupIsFile(const BackupSlot& slot, const os::FileInfo& info);

// Detail lines for failures of files other than the target.
std::string BackupDetail(const std::string& name);
std::string ReadDetail(const std::string& name);

}  // namespace tolvane
