#include "cli/stop_signal.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <initializer_list>

namespace tolvane::cli {

namespace {

std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "read and written in a signal handler");

extern "C" void OnStopSignal(int signal) {
    stop_signal = signal;
}

}  // namespace

void CatchStopSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

int StopSignal() {
    return stop_signal;
}

void EndBy(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace tolvane::cli
