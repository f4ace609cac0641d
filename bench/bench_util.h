#pragma once

// Small helpers shared by the benchmarks: wall-clock timing, peak memory, generated files and the
// one row format scripts/bench gathers into its table.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace tolvane::bench {

inline double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median to quote, and the spread that says how noisy the machine was.
struct Figures {
    double median = 0, min = 0, max = 0;
};

inline Figures FiguresOf(const std::vector<double>& values) {
    if (values.empty()) return {};
    return {Median(values), *std::min_element(values.begin(), values.end()),
            *std::max_element(values.begin(), values.end())};
}

// Each of `works` once as a warm-up, then `runs` rounds of all of them in turn, so that a drift
// of the machine's speed reaches every one alike. Seconds of each work, and of each ratio to the
// first taken round by round.
struct Interleaved {
    std::vector<Figures> seconds;
    std::vector<Figures> ratio_to_first;
};

inline Interleaved RunInterleaved(int runs, const std::vector<std::function<double()>>& works) {
    for (const auto& work : works) work();
    std::vector<std::vector<double>> seconds(works.size()), ratios(works.size());
    for (int round = 0; round < runs; ++round) {
        for (std::size_t i = 0; i < works.size(); ++i) seconds[i].push_back(works[i]());
        for (std::size_t i = 0; i < works.size(); ++i)
            ratios[i].push_back(seconds[0].back() / seconds[i].back());
    }
    Interleaved result;
    for (std::size_t i = 0; i < works.size(); ++i) {
        result.seconds.push_back(FiguresOf(seconds[i]));
        result.ratio_to_first.push_back(FiguresOf(ratios[i]));
    }
    return result;
}

// Seconds of one run of a shell command.
inline double ShellSeconds(const std::string& command) {
    return Seconds([&] {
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

// One row of the performance table; scripts/bench lines these up. `ratio` is the median of the
// ratios taken pair by pair, which need not be the ratio of the medians.
inline void Row(const std::string& operation, const std::string& size, const Figures& ours,
                const std::string& anchor, const Figures& anchor_seconds, double ratio,
                const std::string& peak) {
    std::printf("ROW\t%s\t%s\t%.3f s (%.3f-%.3f)\t%s\t%.3f s\t%.2f\t%s\n", operation.c_str(),
                size.c_str(), ours.median, ours.min, ours.max, anchor.c_str(),
                anchor_seconds.median, ratio, peak.c_str());
    std::fflush(stdout);
}

inline std::string MegabytesText(double kb) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f MiB", kb / 1024.0);
    return text;
}

}  // namespace tolvane::bench
