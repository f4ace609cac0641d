#pragma once

// Small helpers shared by the benchmarks: wall-clock timing, peak memory, generated files and the
// one row format scripts/bench gathers into its table.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace tolvane::bench {

inline double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The best of `runs`: the least disturbed by whatever else the machine does.
inline double BestSeconds(int runs, const std::function<void()>& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const double s = Seconds(work);
        if (s < best) best = s;
    }
    return best;
}

inline double ShellSeconds(int runs, const std::string& command) {
    return BestSeconds(runs, [&] {
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "failed: %s\n", command.c_str());
    });
}

// Kilobytes from a line of /proc/self/status ("VmHWM", "VmRSS").
inline long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0)
            return std::atol(line.c_str() + prefix.size());
    }
    return -1;
}

// Makes the peak resident size start again from the current one.
inline void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Every benchmark works on files of this size, so that their rows compare.
constexpr std::size_t kBenchBytes = 100u << 20;
constexpr double kBenchMegabytes = kBenchBytes / double(1 << 20);

// Where the generated files go (BENCH_DIR, default /tmp/tolvane-bench), made if missing.
inline std::string Folder() {
    const char* env = std::getenv("BENCH_DIR");
    const std::string dir = env != nullptr && *env != '\0' ? env : "/tmp/tolvane-bench";
    ::mkdir(dir.c_str(), 0777);
    return dir;
}

// `lines` of about 60 bytes each, ended by `line_break`.
inline std::string GeneratedText(std::size_t bytes, const std::string& line_break) {
    std::string text;
    text.reserve(bytes + 64);
    const std::string words =
        "the quick brown fox jumps over the lazy dog 0123456789 \xc3\xa9t\xc3\xa9";
    std::size_t n = 0;
    while (text.size() < bytes) {
        text.append(words, 0, 40 + (n++ % 20));
        text += line_break;
    }
    return text;
}

inline void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One row of the performance table; scripts/bench lines these up.
inline void Row(const std::string& operation, double megabytes, double ours,
                const std::string& anchor, double anchor_seconds, const std::string& peak) {
    std::printf("ROW\t%s\t%.0f MB\t%.3f s\t%s\t%.3f s\t%.2f\t%s\n", operation.c_str(), megabytes,
                ours, anchor.c_str(), anchor_seconds, ours / anchor_seconds, peak.c_str());
    std::fflush(stdout);
}

}  // namespace tolvane::bench
