#pragma once

// Internal to document/: writing over a file that must keep its inode.
#include <functional>
#include <optional>
#include <string>

#include "document/save/block_writer.h"
#include "document/save_types.h"
#include "os/file.h"

namespace tolvane {

// Where the previous contents of an in-place target are kept while it is written.
struct RestoreCopy {
    os::File* file = nullptr;  // open for reading; none when there is no copy to read
    std::string name;          // how the user finds it when restoring fails; empty: it has no name
};

// Writes what `write_text` gives over the open `file` from its start and cuts it to length,
// flushed; `begin` runs once just before its first byte changes, where it does. A failure before
// that raises as it came, the file untouched; after it, puts the contents of `copy` back and
// raises InPlaceFailure saying whether that worked; `keep_copy_name` gives an unnamed copy a name
// when it must be kept.
void WriteInPlace(os::File& file, const std::string& target,
                  const std::function<void(BlockWriter&)>& write_text, Durability durability,
                  const RestoreCopy& copy, const std::function<std::string()>& keep_copy_name,
                  const std::function<void()>& begin);

}  // namespace tolvane
