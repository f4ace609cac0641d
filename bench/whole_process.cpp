// Times whole commands from outside: one warm-up each, then A B A B ..., and prints the median,
// minimum and maximum of each one's wall seconds and peak resident memory (the kernel's account
// of the reaped child and whatever it waited for), and the median of the A/B ratios taken pair by
// pair, so that a comparison holds while the machine's speed drifts.
//
// usage: whole_process [--setup SHELL_COMMAND] RUNS OUTPUT_FILE A_ARG ... [--vs B_ARG ...]
// SHELL_COMMAND runs before every run of either command, warm-ups included, and is not timed
// (a fresh copy of the input, say).
// Both commands' output is appended to OUTPUT_FILE (the warm-up's first). One line on stdout:
//   A wall_median wall_min wall_max peak_kb_median [B wall_median wall_min wall_max peak_kb_median
//   ratio_median ratio_min ratio_max cpu a_cpu_median b_cpu_median cpu_ratio_median]
// (CPU seconds: user and system time, the kernel's account of the command and what it waited for.)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Run {
    double seconds;
    long peak_kb;
    double cpu_seconds;  // user and system, of the command and what it waited for
};

Run RunOnce(const std::vector<char*>& command, int output) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (child == 0) {
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, 0);
        ::dup2(output, 1);
        ::dup2(output, 2);
        ::execvp(command[0], command.data());
        std::fprintf(stderr, "cannot start %s: %s\n", command[0], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "whole_process: %s ended with status %d\n", command[0], status);
    const auto in_seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return {seconds, usage.ru_maxrss, in_seconds(usage.ru_utime) + in_seconds(usage.ru_stime)};
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintFigures(const char* label, const std::vector<Run>& runs) {
    std::vector<double> seconds, peaks;
    for (const Run& run : runs) {
        seconds.push_back(run.seconds);
        peaks.push_back(static_cast<double>(run.peak_kb));
    }
    std::printf("%s %.3f %.3f %.3f %.0f", label, Median(seconds),
                *std::min_element(seconds.begin(), seconds.end()),
                *std::max_element(seconds.begin(), seconds.end()), Median(peaks));
}

// Runs the set-up command, if any, through the shell; a failed one ends the measurement.
void SetUp(const char* command) {
    if (command == nullptr) return;
    if (std::system(command) != 0) {
        std::fprintf(stderr, "whole_process: set-up failed: %s\n", command);
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const char* setup = nullptr;
    if (argc > 2 && std::strcmp(argv[1], "--setup") == 0) {
        setup = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: %s [--setup SHELL_COMMAND] RUNS OUTPUT_FILE A_ARG ... [--vs B_ARG "
                     "...]\n",
                     argv[0]);
        return 2;
    }
    const int runs = std::max(1, std::atoi(argv[1]));
    const int output = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (output < 0) {
        std::perror(argv[2]);
        return 2;
    }
    std::vector<char*> a, b;
    std::vector<char*>* current = &a;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--vs") == 0) {
            current = &b;
        } else {
            current->push_back(argv[i]);
        }
    }
    a.push_back(nullptr);
    const bool paired = !b.empty();
    if (paired) b.push_back(nullptr);

    SetUp(setup);
    RunOnce(a, output);
    if (paired) {
        SetUp(setup);
        RunOnce(b, output);
    }
    std::vector<Run> a_runs, b_runs;
    std::vector<double> ratios, cpu_ratios;
    for (int i = 0; i < runs; ++i) {
        SetUp(setup);
        a_runs.push_back(RunOnce(a, output));
        if (!paired) continue;
        SetUp(setup);
        b_runs.push_back(RunOnce(b, output));
        ratios.push_back(a_runs.back().seconds / b_runs.back().seconds);
        cpu_ratios.push_back(a_runs.back().cpu_seconds / std::max(1e-3, b_runs.back().cpu_seconds));
    }
    PrintFigures("A", a_runs);
    if (paired) {
        PrintFigures(" B", b_runs);
        std::printf(" %.2f %.2f %.2f", Median(ratios),
                    *std::min_element(ratios.begin(), ratios.end()),
                    *std::max_element(ratios.begin(), ratios.end()));
        std::vector<double> a_cpu, b_cpu;
        for (const Run& run : a_runs) a_cpu.push_back(run.cpu_seconds);
        for (const Run& run : b_runs) b_cpu.push_back(run.cpu_seconds);
        std::printf(" cpu %.3f %.3f %.2f", Median(a_cpu), Median(b_cpu), Median(cpu_ratios));
    }
    std::printf("\n");
    return 0;
}
