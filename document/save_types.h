#pragma once

// What the save and its steps share with those who ask for a save.
#include <optional>
#include <stdexcept>
#include <string>

#include "document/io_failure.h"

namespace tolvane {

// Whether a save waits until its bytes are on the disk. Always Sync for the user's files; NoSync
// is for files nobody keeps, such as the fuzz target's.
enum class Durability { Sync, NoSync };

// Writing the target in place failed after it had been touched. The save tried to put the
// previous contents back; where that failed too, `rescue()` names the file that holds them.
class InPlaceFailure : public IoFailure {
public:
    InPlaceFailure(const IoFailure& cause, std::string detail, std::optional<std::string> rescue);
    const std::optional<std::string>& rescue() const { return rescue_; }

private:
    std::optional<std::string> rescue_;
};

// The save stopped before it replaced anything, because the target is not the version the caller
// meant to replace or its backup cannot be kept as usual; a caller that asks its user may save
// again with the answer in its request. what() says it in one line, after the target's name.
class SaveStopped : public std::runtime_error {
public:
    enum class Reason {
        Changed,               // another version than the one expected is at the name
        Deleted,               // the expected version is gone, nothing is at the name
        ReplacedByLink,        // the name is now a symbolic link; `other` is where it points
        ReplacedDuringSave,    // another version took the name during the save; `other` holds
                               // the new text (empty: it could not be kept)
        BackupNameTooLong,     // no ".bak" of that name can exist in the folder
        BackupFolderReadOnly,  // the folder takes no new file and there is no ".bak" to reuse
        BackupIncomplete,      // the ".bak" holds the only good copy after an unfinished save;
                               // `other` is its name
    };
    // `link`: where the name points, when what took it is a symbolic link.
    SaveStopped(Reason reason, std::string target, std::string other, std::string link = {});
    Reason reason() const { return reason_; }
    const std::string& target() const { return target_; }
    const std::string& other() const { return other_; }
    const std::string& link() const { return link_; }

private:
    Reason reason_;
    std::string target_;
    std::string other_;
    std::string link_;
};

}  // namespace tolvane
