#pragma once

// The converter's standard streams and signals.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "os/error.h"

namespace tolvane::os {

// Reads what there is on standard input, waiting when it was handed to us non-blocking; `*got`
// 0 only at its end.
Error ReadStandardInput(char* data, std::size_t size, std::size_t* got);
// Writes all of `bytes` to standard output, waiting when it is non-blocking.
Error WriteStandardOutput(std::string_view bytes);
// Writes to standard error as a courtesy: a failure is ignored.
void WriteStandardError(std::string_view bytes);
bool StandardErrorIsTerminal();

// About how many bytes of memory this process could still take: what the system has available
// (swap included), no more than its own limits allow; the largest value when unknown.
std::uint64_t AvailableMemory();

// How many files this process may have open at once, after raising its own limit as far as it
// is allowed.
std::uint64_t OpenFileLimit();

// Calls `handler` (which must be safe in a signal handler) on the first Ctrl-C, hang-up or kill;
// the second of a kind ends the program as usual. Interrupted calls are restarted.
void OnStopSignals(void (*handler)(int signal));
// A write to a closed pipe then fails with EPIPE instead of ending the program.
void IgnoreBrokenPipe();
// A file-size limit then fails the write with EFBIG instead of ending the program.
void IgnoreFileSizeLimit();
// The program's arguments after its name, in UTF-8: on Windows from the wide command line, so
// that names outside the ANSI code page survive.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Ends the program by `signal`, as it would have ended had it not been caught.
[[noreturn]] void EndBy(int signal);

}  // namespace tolvane::os
