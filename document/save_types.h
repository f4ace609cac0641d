#pragma once

// What the save and its steps share with those who ask for a save.
#include <optional>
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

}  // namespace tolvane
