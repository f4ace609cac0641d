#pragma once

// Internal to document/: the os/ calls a save makes, raising IoFailure where they fail.
#include <cstddef>
#include <string>

#include "os/file.h"
#include "os/folder.h"
#include "os/metadata.h"

namespace tolvane {

// Proves that the effective user may write the existing regular file `name` (no link followed)
// by opening it for writing, without emptying it and without blocking. Raises IoFailure.
os::File OpenToWrite(const std::string& name);

// Opens the regular file `name` (links followed) for reading without blocking on a FIFO or a
// device; checks the type before opening and again on the open file. Raises IoFailure.
os::File OpenToRead(const std::string& name);

// As the two above for the single name `name` in the open `folder`, no link followed; `shown` is
// the full name failures give.
os::File OpenToWriteIn(const os::Folder& folder, const std::string& name, const std::string& shown);
os::File OpenToReadIn(const os::Folder& folder, const std::string& name, const std::string& shown);

os::FileInfo InfoOf(const os::File& file, const std::string& name);
os::Metadata MetadataOf(const os::File& file, const std::string& name);
// The same for a file nothing was done with since it was opened: what its open found, without
// asking again.
os::FileInfo InfoSinceOpen(const os::File& file, const std::string& name);
os::Metadata MetadataSinceOpen(const os::File& file, const std::string& name);
// Writes all of `size` bytes at the file's offset; raises IoFailure naming `name`.
void WriteAll(os::File& file, const char* data, std::size_t size, const std::string& name);
std::size_t ReadSome(os::File& file, char* data, std::size_t size, const std::string& name);
void SyncFile(os::File& file, const std::string& name);

}  // namespace tolvane
