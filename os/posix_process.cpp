#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "os/posix.h"
#include "os/process.h"

extern char** environ;

namespace tolvane::os {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : left > 60000 ? 60000 : static_cast<int>(left);
}

// Ours, with each of `changes` ("NAME=value") in place of any of that name.
std::vector<char*> EnvironmentWith(const std::vector<std::string>& changes) {
    std::vector<char*> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry(*variable);
        bool replaced = false;
        for (const std::string& change : changes) {
            // The name and its "=", so that NAME does not take NAMES's place.
            const std::size_t name = change.find('=');
            if (name == std::string::npos) continue;
            replaced = replaced || entry.compare(0, name + 1, change, 0, name + 1) == 0;
        }
        if (!replaced) variables.push_back(*variable);
    }
    for (const std::string& change : changes)
        variables.push_back(const_cast<char*>(change.c_str()));
    variables.push_back(nullptr);
    return variables;
}

// Appends what `fd` has ready to the run's output; false once the output has ended, failed or
// would pass `cap`.
bool TakeOutput(int fd, std::vector<char>& block, std::size_t cap, ProgramRun* run) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    if (run->output.size() + static_cast<std::size_t>(n) > cap) {
        run->output_cut = true;
        return false;
    }
    run->output.append(block.data(), static_cast<std::size_t>(n));
    return true;
}

// Reads the program's output until it closes it, the deadline passes or the cap is reached.
void CollectOutput(int fd, Clock::time_point deadline, std::size_t cap, ProgramRun* run) {
    std::vector<char> block(1 << 16);
    for (;;) {
        const int wait = MillisecondsUntil(deadline);
        if (wait == 0) {
            run->timed_out = true;
            return;
        }
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, wait);
        if (polled < 0 && errno != EINTR) return;
        if (polled <= 0) continue;
        if (!TakeOutput(fd, block, cap, run)) return;
    }
}

// Waits for the program to end; one that outlives the deadline is ended with its whole group.
int Reap(pid_t pid, Clock::time_point deadline, bool end_now, ProgramRun* run) {
    int status = 0;
    // A program that has closed its output is usually ending already: looked at again soon,
    // then less and less often.
    useconds_t pause = 20;
    for (;;) {
        if (end_now) {
            ::kill(-pid, SIGKILL);
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            return status;
        }
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return -1;
        if (MillisecondsUntil(deadline) == 0) {
            run->timed_out = true;
            end_now = true;
            continue;
        }
        ::usleep(pause);
        pause = std::min<useconds_t>(pause * 2, 1000);
    }
}

}  // namespace

bool CanRunPrograms() {
    return true;
}

std::uint32_t EffectiveUser() {
    return static_cast<std::uint32_t>(::geteuid());
}

namespace {

// Starts `argv` with `in` as its standard input (the null device where -1), `out` as its
// standard output and standard error on the null device.
Error Spawn(const std::vector<std::string>& argv, int in, int out,
            const std::vector<std::string>& environment, pid_t* pid) {
    if (argv.empty()) return EINVAL;
    // An ignored SIGCHLD, inherited from whoever started us, has the kernel reap the program
    // itself, and its exit status, the answer, would be lost.
    struct sigaction child {};
    if (::sigaction(SIGCHLD, nullptr, &child) == 0 && child.sa_handler == SIG_IGN)
        ::signal(SIGCHLD, SIG_DFL);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) {
        posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The program gets the signals as a fresh one would, not what the converter ignores or
    // catches; its own process group lets a deadline end everything it started.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t reset;
    sigemptyset(&reset);
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXFSZ, SIGCHLD})
        sigaddset(&reset, signal);
    posix_spawnattr_setsigdefault(&attributes, &reset);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const std::vector<char*> variables = EnvironmentWith(environment);
    const int started =
        ::posix_spawnp(pid, argv[0].c_str(), &actions, &attributes, args.data(), variables.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return started;
}

// The exit status of a program whose output has been collected into `run`.
void Finished(pid_t pid, Clock::time_point deadline, ProgramRun* run) {
    const int status = Reap(pid, deadline, run->timed_out || run->output_cut, run);
    if (status >= 0 && WIFEXITED(status) && !run->timed_out && !run->output_cut) {
        run->exit_status = WEXITSTATUS(status);
    }
}

// SIGPIPE held back from this thread while it lasts: a program that ends before it has read
// all its input must not end us, who may not ignore the signal. One our write raised is taken
// back, one that was waiting already is left.
class BrokenPipeHeld {
public:
    BrokenPipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
        sigset_t pending;
        sigemptyset(&pending);
        waiting_ = ::sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }
    ~BrokenPipeHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    BrokenPipeHeld(const BrokenPipeHeld&) = delete;
    BrokenPipeHeld& operator=(const BrokenPipeHeld&) = delete;
    void Broke() {
        if (waiting_) return;
        const timespec now{};
        while (::sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
        }
    }

private:
    sigset_t pipe_, before_;
    bool waiting_ = false;
};

// Writes `input` to `*in` and closes it (-1 then), while the program's output is read as
// CollectOutput reads it; a program that stops reading gets the rest of its input no more.
void FeedAndCollect(int* in, std::string_view input, int out, Clock::time_point deadline,
                    std::size_t cap, ProgramRun* run) {
    BrokenPipeHeld held;
    std::size_t fed = 0;
    const auto close_input = [&] {
        ::close(*in);
        *in = -1;
    };
    if (input.empty()) close_input();
    std::vector<char> block(1 << 16);
    for (;;) {
        const int wait = MillisecondsUntil(deadline);
        if (wait == 0) {
            run->timed_out = true;
            return;
        }
        pollfd ready[2] = {{out, POLLIN, 0}, {*in, POLLOUT, 0}};
        const int polled = ::poll(ready, *in >= 0 ? 2 : 1, wait);
        if (polled < 0 && errno != EINTR) return;
        if (polled <= 0) continue;
        if (*in >= 0 && ready[1].revents != 0) {
            const std::size_t size = std::min(input.size() - fed, block.size());
            const ssize_t n = ::write(*in, input.data() + fed, size);
            if (n > 0) fed += static_cast<std::size_t>(n);
            if (n < 0 && errno == EPIPE) held.Broke();
            if (fed == input.size() || (n < 0 && errno != EINTR && errno != EAGAIN)) close_input();
        }
        if (ready[0].revents == 0) continue;
        if (!TakeOutput(out, block, cap, run)) return;
    }
}

}  // namespace

Error RunProgram(const std::vector<std::string>& argv, int timeout_ms, std::size_t output_cap,
                 ProgramRun* run, std::string_view input,
                 const std::vector<std::string>& environment) {
    *run = ProgramRun();
    if (argv.empty()) return EINVAL;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // The input waits whole in a file of memory, so that the program can read it at its own
    // pace while its output is collected: no pipe for it to fill while we wait on the other.
    int in = -1;
    if (!input.empty()) {
        in = ::memfd_create("tolvane-input", MFD_CLOEXEC);
        if (in < 0) return errno;
        const Error written = WriteRetrying(in, input.data(), input.size(), false);
        if (written != 0 || ::lseek(in, 0, SEEK_SET) != 0) {
            const Error err = written != 0 ? written : errno;
            ::close(in);
            return err;
        }
    }
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        const Error err = errno;
        if (in >= 0) ::close(in);
        return err;
    }
    pid_t pid = 0;
    const Error started = Spawn(argv, in, out[1], environment, &pid);
    ::close(out[1]);
    if (in >= 0) ::close(in);
    if (started != 0) {
        ::close(out[0]);
        return started;
    }
    // Should collecting fail (no memory for the output), the program is not left running.
    try {
        CollectOutput(out[0], deadline, output_cap, run);
    } catch (...) {
        ::close(out[0]);
        (void)Reap(pid, deadline, true, run);
        throw;
    }
    ::close(out[0]);
    Finished(pid, deadline, run);
    return 0;
}

struct StartedProgram::State {
    pid_t pid = 0;
    int in = -1;   // our end of its standard input, non-blocking
    int out = -1;  // our end of its standard output
};

StartedProgram::StartedProgram() = default;

StartedProgram::~StartedProgram() {
    if (!state_) return;
    if (state_->in >= 0) ::close(state_->in);
    ::close(state_->out);
    ProgramRun ended;
    (void)Reap(state_->pid, Clock::now(), true, &ended);
}

void StartedProgram::Finish(std::string_view input, int timeout_ms, std::size_t output_cap,
                            ProgramRun* run) {
    *run = ProgramRun();
    if (!state_) return;
    const std::unique_ptr<State> state = std::move(state_);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    try {
        FeedAndCollect(&state->in, input, state->out, deadline, output_cap, run);
    } catch (...) {
        if (state->in >= 0) ::close(state->in);
        ::close(state->out);
        (void)Reap(state->pid, deadline, true, run);
        throw;
    }
    if (state->in >= 0) ::close(state->in);
    ::close(state->out);
    Finished(state->pid, deadline, run);
}

Error StartProgram(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment, StartedProgram* program) {
    program->state_.reset();
    // Before the start: no program is left running for want of memory to hold it.
    auto state = std::make_unique<StartedProgram::State>();
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return errno;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        const Error err = errno;
        ::close(in[0]), ::close(in[1]);
        return err;
    }
    // Ours alone: the program's end of the pipe blocks as a standard input should.
    Error err = ::fcntl(in[1], F_SETFL, O_NONBLOCK) == 0 ? 0 : errno;
    pid_t pid = 0;
    if (err == 0) err = Spawn(argv, in[0], out[1], environment, &pid);
    ::close(in[0]);
    ::close(out[1]);
    if (err != 0) {
        ::close(in[1]);
        ::close(out[0]);
        return err;
    }
    state->pid = pid;
    state->in = in[1];
    state->out = out[0];
    program->state_ = std::move(state);
    return 0;
}

Error ReopenClosedStandardStreams(ClosedStreams* closed) {
    bool* const was_closed[] = {&closed->input, &closed->output, &closed->error};
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        *was_closed[fd] = ::fcntl(fd, F_GETFD) == -1 && errno == EBADF;
        if (!*was_closed[fd]) continue;
        // Inherited as standard streams are: no O_CLOEXEC. The lower ones are open by now, so the
        // lowest free number is this one.
        int got;
        do {
            got = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return errno;
        if (got != fd) {
            const int err = ::dup2(got, fd) == fd ? 0 : errno;
            ::close(got);
            if (err != 0) return err;
        }
    }
    return 0;
}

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

std::vector<std::string> CommandLineArgumentsExpanded(int argc, char** argv) {
    return CommandLineArguments(argc, argv);
}

void EndBy(int signal) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

}  // namespace tolvane::os
