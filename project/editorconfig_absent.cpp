// A build without libeditorconfig (the Windows cross-build: Debian has none for mingw-w64).
#include "project/sources.h"

namespace tolvane::project {

const bool kEditorConfigRead = false;

EditorConfigAnswer EditorConfigPolicy(const std::string& path, CandidateGuard& guard) {
    (void)path, (void)guard;
    return {};
}

}  // namespace tolvane::project
