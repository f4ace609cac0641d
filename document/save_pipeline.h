#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "document/failure.h"
#include "document/file_format.h"
#include "document/file_identity.h"
#include "document/leftovers.h"
#include "document/save_types.h"
#include "document/text_encoding.h"

namespace tolvane {

// The parts of a save, in the order they are written.
enum class SavePhase {
    Backup,  // the previous contents, to target + ".bak"
    Text,    // the editor text, to the target
};

struct SaveRequest {
    std::string target;
    // Whose contents go to target + ".bak" first; none: no backup is made or touched.
    std::optional<std::string> backup_source;
    FileFormat format = FileFormat::Unix;
    std::string_view text;  // the editor text, CR LF line breaks
    // Where set, the file's bytes from its start are written as they are, in place of `text`:
    // a text already in `format` and `encoding` (the converter's, streamed to a file as it read).
    os::File* written_text = nullptr;
    // Where set, the saved file gets this modification time (nanoseconds since 1970), and its
    // ".bak" that of the contents it keeps.
    std::optional<std::int64_t> mtime_ns;
    // The loaded file's encoding: a decoded one writes the text (UTF-8 then) in its code units.
    TextEncoding encoding;
    Durability durability = Durability::Sync;
    // target + ".bak" holds the only good copy of what a failed save damaged: it stays as it is,
    // and no new backup replaces it.
    bool keep_backup = false;
    // The version of the target the text may replace, as the caller last saw or agreed to it: the
    // save raises SaveStopped when another one is there, or appears during the save. None: the
    // caller expects nothing in particular (a new name the user chose).
    std::optional<FileIdentity> replaces;
    // `replaces` was deleted and the user wants it back: nothing may be at the name, and the new
    // file gets the owner, group and mode `replaces` had, where the user may give them.
    bool recreate = false;
    // The user agreed to save without a backup where none can be made (a name too long for the
    // folder, a folder that takes no new file); otherwise the save raises SaveStopped first.
    bool without_backup = false;
    // Told, as the bytes reach the disk, which part of the save is being written and how many of
    // about how many bytes of that part are, so that a long save can show how far it is. It must
    // not throw: a save is never left half-way by its watcher.
    std::function<void(SavePhase phase, std::uint64_t written, std::uint64_t total)> progress;
    // Where set, shared with other saves, so that each folder is read once for the leftovers of
    // killed saves; none: the save reads its folder itself.
    LeftoverSweep* leftovers = nullptr;
};

struct SaveOutcome {
    // Of the file as the save left it.
    FileIdentity identity;
    // Non-empty when the text is saved but something after that failed (the flush of the folder):
    // the user should hear of it, though the save itself worked.
    std::string warning;
};

// Saves the editor text to `target` in `format`, after keeping the contents of the backup
// source, when given, in target + ".bak". Only a regular file the effective user may write is
// replaced, and everything it carries (owner, group, mode, ACLs, attributes) stays with it; a
// ".bak" never grants more than its source. The target is replaced whole or, where it must be
// written in place (hard links, metadata no new file can carry, a read-only folder), restored
// from its copy on failure. The target's folder is opened once and every step after is relative
// to it. Raises IoFailure (InPlaceFailure once the target was touched), EditorFileFailure or
// SaveStopped; nothing is written unless every file passed its checks.
SaveOutcome SavePipeline(const SaveRequest& request);

}  // namespace tolvane
