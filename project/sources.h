#pragma once

// Internal to project/: the two places a line-break policy is read from.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "project/line_policy.h"

namespace tolvane::project {

// Whether this build reads .editorconfig files at all.
extern const bool kEditorConfigRead;

// Per folder, what its .editorconfig is: none, one that may be read, or one that may not (why).
struct EditorConfigCheck {
    bool present = false;
    std::string refusal;
};
using EditorConfigChecks = std::map<std::string, EditorConfigCheck>;

// The .editorconfig answer for `path` (absolute, folders resolved): none where no end_of_line
// applies and git may be asked.
std::optional<LinePolicy> EditorConfigPolicy(const std::string& path, EditorConfigChecks& checks);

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
