#pragma once

namespace tolvane::cli {

// Ctrl-C, a hang-up or a kill while files are being converted: the files under way are finished,
// so that no temporary file is left beside them and no in-place write stops halfway, and no
// further file is started. A second signal of the kind ends the program at once.
void CatchStopSignals();
// The signal that asked us to stop, 0 while none did.
int StopSignal();
// Ends the program by `signal`, as it would have ended without CatchStopSignals.
[[noreturn]] void EndBy(int signal);

}  // namespace tolvane::cli
