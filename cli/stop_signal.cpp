/*
 * Keeps the last stop signal in a lock-free atomic, written by the handler CatchStopSignals passes
 * to os::OnStopSignals and read by StopSignal; zero means none came.
 */
#include "cli/stop_signal.h"

#include <atomic>

#include "os/process.h"

namespace tolvane::cli {

namespace {

std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written in a signal handler");

extern "C" void OnStopSignal(int signal) {
    stop_signal = signal;
}

}  // namespace

void CatchStopSignals() {
    os::OnStopSignals(OnStopSignal);
}

int StopSignal() {
    return stop_signal;
}

void EndBy(int signal) {
    os::EndBy(signal);
}

}  // namespace tolvane::cli
