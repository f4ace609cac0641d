/*
 * Draws a one-line progress report on standard error, only on a terminal, and remembers the widest
 * line drawn so that a shorter redraw and Erase can blank all of it.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <cstdio>

#include "os/process.h"

namespace tolvane::cli {

namespace {

// 1,500,000 bytes gives "1.5 MB"; the rate uses it as megabytes per second.
std::string Megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

void WriteError(const std::string& text) {
    // Progress is a courtesy: a terminal that refuses it costs nothing else.
    os::WriteStandardError(text);
}

}  // namespace

ProgressLine::ProgressLine(bool wanted)
    : enabled_(wanted && os::StandardErrorIsTerminal()), start_(std::chrono::steady_clock::now()) {}

void ProgressLine::Show(std::size_t files_done, std::size_t files, std::uint64_t bytes) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // At least a second has passed here, so the rate never divides by zero.
    if (seconds < 1.0) return;
    // The first draw is never held back: shown_width_ is still 0.
    if (shown_width_ > 0 && now - drawn_ < std::chrono::milliseconds(200)) return;
    drawn_ = now;
    std::string line = "tolvane-convert: " + std::to_string(files_done) + "/" +
                       std::to_string(files) + " files, " + Megabytes(static_cast<double>(bytes)) +
                       ", " + Megabytes(static_cast<double>(bytes) / seconds) + "/s";
    const std::size_t width = line.size();
    // A 58-character line after a 60-character one gets two spaces, so nothing old shows after the
    // carriage return.
    if (width < shown_width_) line.append(shown_width_ - width, ' ');
    WriteError("\r" + line);
    shown_width_ = std::max(shown_width_, width);
}

void ProgressLine::Erase() {
    if (shown_width_ == 0) return;
    WriteError("\r" + std::string(shown_width_, ' ') + "\r");
    shown_width_ = 0;
}

}  // namespace tolvane::cli
