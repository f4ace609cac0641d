#pragma once

// What the save and its steps share with those who ask for a save.
#include "document/failure.h"

namespace tolvane {

// Whether a save waits until its bytes are on the disk. Always Sync for the user's files; NoSync
// is for files nobody keeps, such as the fuzz target's.
enum class Durability { Sync, NoSync };

}  // namespace tolvane
