#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "os/posix.h"
#include "os/process.h"

namespace tolvane::os {

Error ReadStandardInput(char* data, std::size_t size, std::size_t* got) {
    return ReadRetrying(STDIN_FILENO, data, size, got, true);
}

Error WriteStandardOutput(std::string_view bytes) {
    return WriteRetrying(STDOUT_FILENO, bytes.data(), bytes.size(), true);
}

void WriteStandardError(std::string_view bytes) {
    (void)!::write(STDERR_FILENO, bytes.data(), bytes.size());
}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

std::uint64_t OpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX
                                           : static_cast<std::uint64_t>(limit.rlim_cur);
}

std::uint64_t AvailableMemory() {
    std::uint64_t limit = UINT64_MAX;
    // MemAvailable counts the page cache the kernel would give up, which free memory does not.
    if (std::FILE* info = std::fopen("/proc/meminfo", "r")) {
        std::uint64_t available = 0, swap = 0;
        bool seen = false;
        char line[256];
        while (std::fgets(line, sizeof line, info) != nullptr) {
            unsigned long long kb = 0;
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                available = kb * 1024;
                seen = true;
            } else if (std::sscanf(line, "SwapFree: %llu kB", &kb) == 1) {
                swap = kb * 1024;
            }
        }
        std::fclose(info);
        if (seen) limit = available + swap;
    }
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        rlimit bound{};
        if (::getrlimit(resource, &bound) == 0 && bound.rlim_cur != RLIM_INFINITY &&
            bound.rlim_cur < limit) {
            limit = bound.rlim_cur;
        }
    }
    return limit;
}

void OnStopSignals(void (*handler)(int signal)) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

void IgnoreBrokenPipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

void IgnoreFileSizeLimit() {
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void EndBy(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace tolvane::os
