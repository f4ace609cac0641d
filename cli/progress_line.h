#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tolvane::cli {

// "files done, bytes, rate" on standard error, redrawn in place, for work that takes a while.
// Shown only on a terminal and only after the first second: a quick run and a pipe get nothing.
class ProgressLine {
public:
    explicit ProgressLine(bool wanted);
    ~ProgressLine() { Erase(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Redraws the line, five times a second at most.
    void Show(std::size_t files_done, std::size_t files, std::uint64_t bytes);
    // Takes the line away, before anything else is written to the terminal and at the end.
    void Erase();

private:
    bool enabled_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point drawn_;
    std::size_t shown_width_ = 0;
};

}  // namespace tolvane::cli
