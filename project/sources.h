#pragma once

// Internal to project/: the two places a line-break policy is read from.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "project/line_policy.h"

namespace tolvane::project {

// Whether this build reads .editorconfig files at all.
extern const bool kEditorConfigRead;

// The files named `name` in a path's folders and above, which a tool opens by name and reads
// to their end: one that is a FIFO or a device would keep it waiting for ever, one in /proc or
// /sys may never end, and a huge one is mischief. Each folder is looked at once.
class CandidateGuard {
public:
    CandidateGuard(std::string name, std::int64_t largest)
        : name_(std::move(name)), largest_(largest) {}
    // Why the tool must not read for `path` (empty: it may); `present`, whether there is any
    // such file to read.
    std::string RefusalOnTheWay(const std::string& path, bool* present);

private:
    struct Check {
        bool present = false;
        std::string refusal;
    };
    Check CheckFolder(const std::string& folder) const;

    std::string name_;
    std::int64_t largest_;
    std::map<std::string, Check> checks_;
};

// The .editorconfig answer for `path` (absolute, folders resolved): none where no end_of_line
// applies and git may be asked.
std::optional<LinePolicy> EditorConfigPolicy(const std::string& path, CandidateGuard& guard);

// A name still to be asked about, by its index in the caller's list.
struct PendingName {
    std::size_t index;
    std::string path;  // absolute, folders resolved
};

// Git's answer for each pending name, written to `policies` at its index; names git says nothing
// of are left as they are.
void GitPolicies(const std::vector<PendingName>& pending, int timeout_ms,
                 std::vector<LinePolicy>& policies);

}  // namespace tolvane::project
