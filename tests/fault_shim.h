#pragma once

// Faults no outside mechanism reaches: while set to an errno value, the next calls of fsync or
// rename made by this test executable fail with it.
namespace tolvane::testing {

extern int fail_fsync_with;
extern int fail_rename_with;

// While fail_open_of is not empty, opening that file succeeds `open_passes` more times and then
// fails with EACCES: a file that can be scanned and then not loaded.
extern const char* fail_open_of;
extern int open_passes;

}  // namespace tolvane::testing
