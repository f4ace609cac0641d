#pragma once

// The converter's standard streams and signals, and the programs it runs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/error.h"

namespace tolvane::os {

// Which of the standard streams (descriptors 0, 1 and 2) the program was started without.
struct ClosedStreams {
    bool input = false;
    bool output = false;
    bool error = false;
};

// Opens each standard stream the program was started without on the null device, so that no
// file opened later takes its number and receives what is meant for that stream: a message, a
// converted text. First in main, before anything opens a file or starts a thread. On Windows no
// file ever takes a standard stream's place; it only tells which are missing. Fails where the
// null device cannot be opened; the program must then not go on.
Error ReopenClosedStandardStreams(ClosedStreams* closed);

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
// The same for a program that takes file names: on Windows, where cmd and PowerShell pass `*.txt`
// on as typed, an argument with a `*` or `?` outside quotes in its last part becomes the names it
// matches in its folder, sorted, as the C runtime expands them (one that matches nothing stays as
// it is, so that its failure names it); on POSIX the shell has done that already.
std::vector<std::string> CommandLineArgumentsExpanded(int argc, char** argv);

// What a program run by RunProgram did.
struct ProgramRun {
    // Its exit status; -1 when it did not exit by itself (a signal, or ended by us).
    int exit_status = -1;
    // It was still running at the deadline, or wrote more than the cap: it was ended.
    bool timed_out = false;
    bool output_cut = false;
    std::string output;
};

// Whether RunProgram can start programs in this build.
bool CanRunPrograms();

// The user this process acts as, as FileInfo::owner names owners: the effective user on POSIX;
// 0 on Windows, where no owner is read.
std::uint32_t EffectiveUser();

// Runs the program `argv[0]`, looked up on PATH, with the arguments `argv` exactly as given (no
// shell, nothing expanded), `input` as its standard input (the null device when empty), standard
// error on the null device, standard output collected. A program still running after
// `timeout_ms`, or writing more than `output_cap` bytes, is ended with everything it started.
// The error is that of starting it (ENOENT: not installed; ENOSYS: not in this build).
// `environment` holds "NAME=value" entries the program gets in place of ours of that name.
Error RunProgram(const std::vector<std::string>& argv, int timeout_ms, std::size_t output_cap,
                 ProgramRun* run, std::string_view input = {},
                 const std::vector<std::string>& environment = {});

// A program started before its input is known, waiting for it on its standard input: it gets
// ready (starts, reads its configuration) while the input is put together. One dropped
// unfinished is ended with everything it started.
class StartedProgram {
public:
    StartedProgram();
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // Hands it `input`, ends its standard input and collects its output as RunProgram does,
    // the deadline counted from now; once only.
    void Finish(std::string_view input, int timeout_ms, std::size_t output_cap, ProgramRun* run);

private:
    friend Error StartProgram(const std::vector<std::string>& argv,
                              const std::vector<std::string>& environment, StartedProgram* program);
    struct State;
    std::unique_ptr<State> state_;
};

// Starts `argv` as RunProgram does, its input to come through `program`'s Finish. The error is
// that of starting it.
Error StartProgram(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, StartedProgram* program);

// Ends the program by `signal`, as it would have ended had it not been caught.
[[noreturn]] void EndBy(int signal);

}  // namespace tolvane::os
