#pragma once

// Faults no outside mechanism reaches: while set to an errno value, the next calls of fsync or
// rename made by this test executable fail with it.
namespace tolvane::testing {

extern int fail_fsync_with;
extern int fail_rename_with;

}  // namespace tolvane::testing
