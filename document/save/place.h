#pragma once

// Internal to document/: where a save works and what it replaces, shared by the editor's save and
// the converter's streamed one.
#include <functional>
#include <optional>
#include <string>

#include "document/file_identity.h"
#include "document/leftovers.h"
#include "document/save/backup_copy.h"
#include "document/save/block_writer.h"
#include "document/save/new_file.h"
#include "document/save_types.h"
#include "os/file.h"
#include "os/folder.h"
#include "os/metadata.h"

namespace tolvane {

// The folders a save works in, each opened once: the one of the name the user gave (its ".bak"
// lives there) and the one of the file that name leads to, the same one unless a link leads
// elsewhere.
struct Place {
    std::string file;  // links resolved
    std::string base;  // the file's single name in `folder()`
    os::Folder named_folder;
    os::Folder file_folder;
    bool elsewhere = false;  // a link leads to another folder: file_folder is the file's
    // What `file` was, no link, when the links were followed; nothing where it could not be
    // looked at.
    std::optional<os::FileInfo> looked;
    // Not valid where it could not be opened: the steps in it then fail, none goes elsewhere.
    const os::Folder& folder() const { return elsewhere ? file_folder : named_folder; }
};

// Out of descriptors or memory for the moment: no fact about a folder or a file, and taken for one
// it would make the target look deleted or changed.
bool Shortage(os::Error err);

// Raises IoFailure when a folder cannot be opened for a shortage; any other failure to open one
// is reported when creating a file in it fails.
void OpenPlace(const std::string& target, Place& place);

// Removes what killed saves of `shown_target` left: temporary files beside the file, and beside
// its ".bak". With no `shared` sweep, one of its own.
void SweepLeftovers(LeftoverSweep* shared, const Place& place, const std::string& shown_target);

// The file to be replaced, checked and open for writing; nothing when it does not exist yet.
struct Target {
    std::string file;  // links resolved
    os::File writable;
    os::Metadata meta;
    FileIdentity identity;  // as checked: what the name must still stand for when it is replaced
    bool exists() const { return writable.valid(); }
};

// Raises IoFailure when the file cannot be written, SaveStopped when a link took its name. A name
// taken away between the look and the open is examined again: it may be gone.
Target ExamineTarget(const Place& place);

// Why `shown_target`, the name the user gave, no longer stands for the version expected: a link
// put there, the file deleted, or another file.
[[noreturn]] void ThrowChanged(const std::string& shown_target, const Place& place);

// Whether the name still stands for the file examined (or for nothing, where there was none).
bool StillThere(const Place& place, const Target& target);

// Another program's version took the name during the save: it stays, and the new text is kept
// beside it in `fresh`, or in a file made for it by `write_text` where there is none.
[[noreturn]] void ThrowReplacedDuringSave(const std::string& shown_target, const Place& place,
                                          std::optional<NewFile>& fresh, Durability durability,
                                          const std::function<void(BlockWriter&)>& write_text);

// The warning of a save whose folder could not be flushed.
std::string PowerCutWarning(const std::string& target, int err);

bool SameFile(const os::FileInfo& a, const os::FileInfo& b);

// The backup source when it is the target itself: the very file whose version was checked. A
// name that stands for another file by now, or for none, is a change of the file (ThrowChanged).
std::optional<BackupSource> TargetAsBackupSource(const std::string& shown_target,
                                                 const Place& place, const Target& target);

}  // namespace tolvane
