#pragma once

#include "cli/options.h"
#include "os/process.h"

namespace tolvane::cli {

// Does what `options` ask of their files, and tells of each on the standard streams as it is
// done; `closed`, the standard streams the program was started without. Returns the exit status.
int Run(const Options& options, const os::ClosedStreams& closed);

// Tells that standard output was closed at start, for what goes there alone; the exit status.
int OutputClosed();

}  // namespace tolvane::cli
