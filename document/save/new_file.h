#pragma once

// Internal to document/: a new file beside another, that only takes a name when it is done.
#include <cstdint>
#include <functional>
#include <string>

#include "os/file.h"
#include "os/folder.h"

namespace tolvane {

// A new, empty file (open for reading and writing, `mode` as the umask leaves it) in the open
// `folder` (which must outlive it) beside `beside`, the full name failures and kept names are
// shown by. Where the file system has unnamed files (O_TMPFILE) it has no name until Commit(), so
// a killed save leaves nothing behind but in the moment of a rename; elsewhere it has a unique
// hidden name of TemporaryName's form, removed again unless committed. It holds a lock on the
// file while it has such a name, so that no sweep (LeftoverSweep) takes it for a killed save's.
// Raises IoFailure when no file can be made in that folder.
class NewFile {
public:
    NewFile(const os::Folder& folder, const std::string& beside, unsigned mode);
    ~NewFile();
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&&) = delete;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    os::File& file() { return file_; }

    // What the caller found at a name just now: a guess that spares a look, never a promise.
    enum class NameThere { Unknown, Taken, Free };
    // Gives the file the name `path` (in the same folder), replacing what has it. Raises IoFailure.
    void Commit(const std::string& path, NameThere there = NameThere::Unknown);
    // Gives the file a name of its own beside `beside` (.NAME.tolvane-RANDOM.kept, which no sweep
    // takes) and keeps it there; returns the name.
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
    std::uint64_t device_ = 0, inode_ = 0;  // as registered while it lives; 0: not registered
    // The longest name the folder takes, asked only once a name was too long: most fit.
    long name_limit_;

    std::string UniqueName(const char* ending) const;
    // Whether `err` was a name too long for a limit not known yet, which is known now.
    bool LearnedLimit(os::Error err);
    bool HeldUnder(const std::string& name);
    // Its device and inode, which do not change while it lives.
    bool Made(os::FileInfo* info) const;
    void Register();
    void LinkToTempName();
};

// The hidden name a save gives a new file beside the file `base`, unique by a random number
// (.NAME.tolvane-RANDOM.tmp; `ending` in place of ".tmp"), within the folder's `limit`: a name
// near it gets a shorter one that names no file.
std::string TemporaryName(const std::string& base, const char* ending, long limit);
// Gives a file a ".tmp" name of TemporaryName's form beside `base` in `folder` through `link`,
// which makes a name (EEXIST where it is taken), with a new random name each time. `limit` is the
// folder's name limit as known (LONG_MAX until a name was too long). Returns the error, or 0 with
// the base name made in `made`.
os::Error LinkUnderTemporaryName(const os::Folder& folder, const std::string& base, long& limit,
                                 const std::function<os::Error(const std::string&)>& link,
                                 std::string* made);
// The file a name of TemporaryName's ".tmp" form belongs to; empty for any other name.
std::string FileOfTemporary(const std::string& name);
// Whether `info` is of a NewFile of this process that still lives.
bool IsLiveTemporary(const os::FileInfo& info);

}  // namespace tolvane
