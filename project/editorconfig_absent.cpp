// A build without libeditorconfig (the Windows cross-build: Debian has none for mingw-w64).
#include "project/sources.h"

namespace tolvane::project {

const bool kEditorConfigRead = false;

std::optional<LinePolicy> EditorConfigPolicy(const std::string& path, EditorConfigChecks& checks) {
    (void)path, (void)checks;
    return std::nullopt;
}

}  // namespace tolvane::project
