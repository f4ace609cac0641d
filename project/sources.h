#pragma once

// Internal to project/: the two places a line-break policy is read from.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "os/process.h"
#include "project/line_policy.h"

namespace tolvane::project {

// Whether this build reads .editorconfig files at all.
extern const bool kEditorConfigRead;

// The files named `name` in a path's folders and above, which a tool opens by name and reads
// to their end: one that is a FIFO or a device would keep it waiting for ever, one in /proc or
// /sys may never end, and a huge one is mischief. Each folder is looked at once, and what holds
// for a folder and all above it is kept for it: the files of one folder cost one look-up.
class CandidateGuard {
public:
    CandidateGuard(std::string name, std::int64_t largest)
        : name_(std::move(name)), largest_(largest) {}
    // Why the tool must not read for `path` (empty: it may); `present`, whether there is any
    // such file to read.
    std::string RefusalOnTheWay(const std::string& path, bool* present);

private:
    // Of one folder's own file, or of the nearest refusal on the way up and whether any is
    // present below it.
    struct Check {
        bool present = false;
        std::string refusal;
    };
    Check CheckFolder(const std::string& folder) const;
    const Check& FromFolderUp(const std::string& folder);

    std::string name_;
    std::int64_t largest_;
    std::unordered_map<std::string, Check> up_;
};

// What the .editorconfig files that apply to a path say of its line breaks.
struct EditorConfigAnswer {
    // Set where end_of_line decides: a format (lf, crlf), or none for a file left alone (cr, or
    // a .editorconfig that may not be read); `reason` says which. Unset where git may decide.
    std::optional<LinePolicy> decided;
    // What the reason says when nothing else decides, where end_of_line has a value
    // EditorConfig does not know and so is ignored: end_of_line "\"lf\"" is not lf or crlf.
    std::string ignored;
    std::optional<bool> final_newline;  // insert_final_newline, where true or false
    // Why nothing can be decided, a failure of the file: "...editorconfig line 3 cannot be read".
    std::string failure;
};

// The .editorconfig answer for `path` (absolute, as given; see line_policy.cpp).
EditorConfigAnswer EditorConfigPolicy(const std::string& path, CandidateGuard& guard);

// A name still to be asked about, by its index in the caller's list.
struct PendingName {
    std::size_t index;
    std::string path;  // absolute, as given
};

// What git says of one name: its eol, text and binary attributes as `git check-attr` gives them
// ("set", "unset", "unspecified", a value), empty where it gave none.
struct GitAttributes {
    std::string eol, text, binary;
    // Git is there but gave no answer for the name (no answer in time, a .gitattributes that may
    // not be read): the file is left alone, for this says why.
    std::string failed;
    // Git cannot be run at all: nothing is known, and a reason may say so.
    std::string missing;
    // Git refuses the work tree, another user's (safe.directory): whether it marks the file -text
    // is unknown, which fails the file.
    std::string refused;
};

// Git started for the first name's work tree before the rest are looked at: git's own start
// takes longer than its answers, and it is made while the names are put together and checked.
// Started as that work tree's run would be, it reads nothing of the tree until it is asked.
struct GitAhead {
    std::string folder;  // where it runs, as a batch's folder
    std::unique_ptr<os::StartedProgram> program;
};
// None where git need not be asked for `path` (absolute, as given), or cannot be started.
GitAhead StartGitAhead(const std::string& path);

// Names listed on one thread and taken in the same order on another, which may look at each
// as soon as it is listed.
class PendingList {
public:
    void Add(PendingName name);
    // No more names come.
    void Close();
    // The next name, waited for; false once the list is closed and every name taken.
    bool Next(PendingName* name);

private:
    std::mutex mutex_;
    std::condition_variable added_;
    std::deque<PendingName> names_;
    bool closed_ = false;
    bool waiting_ = false;
};

// Git's attributes for each pending name, written to `found` at its index (which is as long as
// the caller's list); names outside a work tree keep empty ones. `ahead` answers for the first
// work tree where it was started for it, and is ended unasked otherwise.
void GitAttributesOf(PendingList& pending, int timeout_ms, std::vector<GitAttributes>& found,
                     GitAhead ahead = {});

}  // namespace tolvane::project
