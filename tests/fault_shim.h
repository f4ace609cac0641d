#pragma once

#include <string>

// Faults no outside mechanism reaches, for the code linked into this test executable.
namespace tolvane::testing {

// OpenUnnamed: open() of an unnamed file (O_TMPFILE) in a folder, as on file systems without them.
enum class Call { Write, Fsync, Rename, Linkat, Fchown, Fsetxattr, OpenUnnamed };

// Matches every temporary file a save makes, named or unnamed.
extern const char kTemporaryFile[];
// As the errno of a fault: the process is killed with SIGKILL at that call instead.
constexpr int kKilled = -1;

// While this lives, `call` fails with `err` on the files whose name ends in `file` (every file
// when empty; for Rename and Linkat the name they create). Write passes `after` bytes first, then
// fails, the write that crosses the mark being cut short; the other calls pass `after` calls.
// `times` failures happen, then the call works again (-1: for the fault's whole life). Faults
// do not stack: the newest of a call's kind counts, and the one before comes back when it goes.
class Fault {
public:
    Fault(Call call, int err, std::string file = {}, long after = 0, int times = -1);
    ~Fault();
    Fault(const Fault&) = delete;
    Fault& operator=(const Fault&) = delete;

    // How often the fault has struck so far.
    int failures() const { return failures_; }

    // For the shim: whether the call on `name` of `bytes` bytes fails; `allowed` gets the bytes
    // a write may still make before it does.
    bool Strikes(const std::string& name, long bytes, long* allowed);

private:
    Call call_;
    int err_;
    std::string file_;
    long after_;
    int times_;
    int failures_ = 0;
    Fault* previous_;

    friend int FaultErrno(const Fault& fault) { return fault.err_; }
};

// While fail_open_of is not empty, opening that file succeeds `open_passes` more times and then
// fails with EACCES: a file that can be scanned and then not loaded.
extern const char* fail_open_of;
extern int open_passes;

}  // namespace tolvane::testing
