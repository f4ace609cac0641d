#pragma once

// Internal to document/: a new file beside another, that only takes a name when it is done.
#include <string>

#include "os/file.h"
#include "os/folder.h"

namespace tolvane {

// A new, empty file (open for reading and writing, `mode` as the umask leaves it) in the open
// `folder` (which must outlive it) beside `beside`, the full name failures and kept names are
// shown by. Where the file system has unnamed files (O_TMPFILE) it has no name until Commit(), so
// a killed save leaves nothing behind; elsewhere it has a unique hidden name within the file
// system's limit, removed again unless committed. Raises IoFailure when no file can be made in
// that folder.
class NewFile {
public:
    NewFile(const os::Folder& folder, const std::string& beside, unsigned mode);
    ~NewFile();
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    os::File& file() { return file_; }

    // Gives the file the name `path` (in the same folder), replacing what has it. Raises IoFailure.
    void Commit(const std::string& path);
    // Gives the file a name of its own beside `beside` and keeps it there; returns the name.
    std::string Keep();
    // Keeps the file as `name` in its folder, or the first of name.1 ... name.9 that is free,
    // never replacing a file; a name too long for the folder falls back to Keep(). Returns the
    // full name. Raises IoFailure.
    std::string KeepAs(const std::string& name);

private:
    std::string folder_;
    std::string base_;
    const os::Folder& open_folder_;
    os::File file_;
    std::string temp_name_;  // the full name; empty while the file is unnamed
    bool committed_ = false;

    std::string UniqueName() const;
    void LinkToTempName();
};

}  // namespace tolvane
