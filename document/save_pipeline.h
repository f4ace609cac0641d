#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "document/file_format.h"

namespace tolvane {

// Whether a save waits until its bytes are on the disk. Always Sync for the user's files; NoSync
// exists so that a benchmark can show what the flush costs.
enum class Durability { Sync, NoSync };

// Saves the editor text (CR LF line breaks) to `target` in `format`, after keeping the contents of
// `backup_source`, when given, in target + ".bak". The target is replaced whole or not at all, and
// a failed backup leaves the previous ".bak" as it was. Raises IoFailure or EditorFileFailure.
void SavePipeline(const std::string& target, const std::optional<std::string>& backup_source,
                  FileFormat format, std::string_view text, Durability durability = Durability::Sync);

// Copies `source` byte for byte to `backup_name` through a new file renamed onto it. Returns false,
// having written nothing, when `source` does not exist: there is nothing left to keep.
bool CopyToBackup(const std::string& source, const std::string& backup_name,
                  Durability durability = Durability::Sync);

// Writes `text` to `target`, dropping every CR in Unix format and ending a Unix file with one LF.
void WriteConverted(const std::string& target, FileFormat format, std::string_view text,
                    Durability durability = Durability::Sync);

}  // namespace tolvane
