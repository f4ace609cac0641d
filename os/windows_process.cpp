// The converter's standard streams, Ctrl-C and command line on Windows.
#include "os/win32.h"  // first: the other Windows headers need it
//
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "os/process.h"

namespace tolvane::os {

namespace {

// Standard input and output carry bytes, never text with line breaks rewritten: set before main
// runs, so that nothing of the C runtime reads or writes them in text mode first.
const bool kBinaryStreams = [] {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    return true;
}();

Error ReadHandle(DWORD which, char* data, std::size_t size, std::size_t* got) {
    (void)kBinaryStreams;
    DWORD n = 0;
    const DWORD wanted = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
    if (!::ReadFile(::GetStdHandle(which), data, wanted, &n, nullptr)) {
        const DWORD code = ::GetLastError();
        // The writer went away: the end of the input.
        if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) return FromWin32(code);
        n = 0;
    }
    *got = n;
    return 0;
}

Error WriteHandle(DWORD which, const char* data, std::size_t size) {
    const HANDLE handle = ::GetStdHandle(which);
    while (size > 0) {
        DWORD n = 0;
        const DWORD piece = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
        if (!::WriteFile(handle, data, piece, &n, nullptr)) return LastError();
        if (n == 0) return ENOSPC;
        data += n;
        size -= n;
    }
    return 0;
}

void (*stop_handler)(int) = nullptr;
std::atomic<bool> stop_seen{false};

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const int signal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : SIGTERM;
    // The second Ctrl-C ends the program as usual.
    if (stop_handler == nullptr || stop_seen.exchange(true)) return FALSE;
    stop_handler(signal);
    return TRUE;
}

}  // namespace

Error ReopenClosedStandardStreams(ClosedStreams* closed) {
    const auto missing = [](DWORD which) {
        const HANDLE handle = ::GetStdHandle(which);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    closed->input = missing(STD_INPUT_HANDLE);
    closed->output = missing(STD_OUTPUT_HANDLE);
    closed->error = missing(STD_ERROR_HANDLE);
    return 0;
}

Error ReadStandardInput(char* data, std::size_t size, std::size_t* got) {
    return ReadHandle(STD_INPUT_HANDLE, data, size, got);
}

Error WriteStandardOutput(std::string_view bytes) {
    return WriteHandle(STD_OUTPUT_HANDLE, bytes.data(), bytes.size());
}

void WriteStandardError(std::string_view bytes) {
    (void)WriteHandle(STD_ERROR_HANDLE, bytes.data(), bytes.size());
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void OnStopSignals(void (*handler)(int signal)) {
    stop_handler = handler;
    ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// Windows has neither SIGPIPE nor SIGXFSZ: a closed pipe fails the write (EPIPE), a full disk
// fails it too.
void IgnoreBrokenPipe() {}

void IgnoreFileSizeLimit() {}

std::uint64_t AvailableMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    if (!::GlobalMemoryStatusEx(&status)) return UINT64_MAX;
    // What the commit limit still allows (memory and page file), no more than the process's own
    // address space leaves.
    return status.ullAvailPageFile < status.ullAvailVirtual ? status.ullAvailPageFile
                                                            : status.ullAvailVirtual;
}

// Handles, not C descriptors: the system sets no limit worth counting.
std::uint64_t OpenFileLimit() {
    return 1 << 16;
}

void EndBy(int signal) {
    (void)signal;
    std::fflush(nullptr);
    // What a console program stopped by Ctrl-C ends with.
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    (void)argc, (void)argv;  // in the ANSI code page, which cannot hold every name
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(ToUtf8(wide[i], std::wcslen(wide[i])));
    ::LocalFree(wide);
    return arguments;
}

// Not built for Windows yet: what it runs (git) is looked for by the callers, who say so.
bool CanRunPrograms() {
    return false;
}

std::uint32_t EffectiveUser() {
    return 0;
}

Error RunProgram(const std::vector<std::string>& argv, int timeout_ms, std::size_t output_cap,
                 ProgramRun* run, std::string_view input,
                 const std::vector<std::string>& environment) {
    (void)argv, (void)timeout_ms, (void)output_cap, (void)input, (void)environment;
    *run = ProgramRun();
    return ENOSYS;
}

struct StartedProgram::State {};

StartedProgram::StartedProgram() = default;
StartedProgram::~StartedProgram() = default;

void StartedProgram::Finish(std::string_view input, int timeout_ms, std::size_t output_cap,
                            ProgramRun* run) {
    (void)input, (void)timeout_ms, (void)output_cap;
    *run = ProgramRun();
}

Error StartProgram(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, StartedProgram* program) {
    (void)argv, (void)environment, (void)program;
    return ENOSYS;
}

}  // namespace tolvane::os
