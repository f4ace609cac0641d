#pragma once

// Every failure the program tells its user of, each knowing its own message, and Describe, which
// is the one place an exception is sorted into what is shown.
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "document/paths.h"
#include "os/file.h"

namespace tolvane {

// The codes the messages are keyed by, which are not errno values: an errno with no code of its
// own has code None, and its message is "I/O error N" with the errno.
enum class ShownCode {
    None = 0,
    FileNotFound = 2,
    InvalidFilename = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    SharingViolation = 32,
    ReadBeyondEnd = 100,
    DiskFull = 101,
    InvalidNumericInput = 106,
};

// The user-facing message for a failure code.
std::string IoMessage(ShownCode code);

// The base of the hierarchy: what() is the message, detail() what it cannot say, such as which
// file of a save failed.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message, int sys_errno = 0, std::string detail = {});
    // The errno behind the failure, 0 when there was none.
    int sys_errno() const { return sys_errno_; }
    // May be empty.
    const std::string& detail() const { return detail_; }
    // The failure on a line that already names its file, as the converter reports it: by default
    // the message, then its detail.
    virtual std::string AfterName() const;

protected:
    std::string detail_;

private:
    int sys_errno_;
};

// A failed byte-file operation, with the code the messages are keyed by.
class IoFailure : public Failure {
public:
    explicit IoFailure(ShownCode code, int sys_errno = 0);
    IoFailure(ShownCode code, int sys_errno, const std::string& message, std::string detail = {});
    ShownCode code() const { return code_; }
    // The file the failing call was on, where known.
    const std::string& path() const { return path_; }
    IoFailure OnPath(std::string path) const;
    // The same failure with `detail` as its second line.
    IoFailure WithDetail(std::string detail) const;

private:
    ShownCode code_;
    std::string path_;
};

// A name that is no regular file: a FIFO or a device can block the window for good or never end,
// and a folder or a socket holds no text. Opened to be read, it is "Cannot open file ...";
// looked at by the save, "File access denied" with the name on a line of its own.
class NotRegularFile : public IoFailure {
public:
    enum class When { Opening, Saving };
    NotRegularFile(When when, const std::string& name, os::FileType found = os::FileType::Other);
    std::string AfterName() const override;

private:
    When when_;
};

// Writing the target in place failed after it had been touched. The save tried to put the
// previous contents back; where that failed too, `rescue()` names the file that holds them.
class InPlaceFailure : public IoFailure {
public:
    InPlaceFailure(const IoFailure& cause, std::string detail, std::optional<std::string> rescue);
    const std::optional<std::string>& rescue() const { return rescue_; }

private:
    std::optional<std::string> rescue_;
};

// A failure of the editor's own load or of creating a file to save into; the message names the
// file.
class EditorFileFailure : public Failure {
public:
    using Failure::Failure;
};

// The save stopped before it replaced anything, because the target is not the version the caller
// meant to replace or its backup cannot be kept as usual; a caller that asks its user may save
// again with the answer in its request. what() says it in one line, after the target's name.
class SaveStopped : public Failure {
public:
    enum class Reason {
        Changed,               // another version than the one expected is at the name
        Deleted,               // the expected version is gone, nothing is at the name
        ReplacedByLink,        // the name is now a symbolic link; `other` is where it points
        ReplacedDuringSave,    // another version took the name during the save; `other` holds
                               // the new text (empty: it could not be kept)
        BackupNameTooLong,     // no ".bak" of that name can exist in the folder
        BackupFolderReadOnly,  // the folder takes no new file and there is no ".bak" to reuse
        BackupIncomplete,      // the ".bak" holds the only good copy after an unfinished save;
                               // `other` is its name
    };
    // `link`: where the name points, when what took it is a symbolic link.
    SaveStopped(Reason reason, std::string target, std::string other, std::string link = {});
    Reason reason() const { return reason_; }
    const std::string& target() const { return target_; }
    const std::string& other() const { return other_; }
    const std::string& link() const { return link_; }
    // The save stopped for `reason` would go on without a backup, if asked to.
    static bool WithoutBackupWouldSave(Reason reason) {
        return reason == Reason::BackupNameTooLong || reason == Reason::BackupFolderReadOnly;
    }

private:
    Reason reason_;
    std::string target_;
    std::string other_;
    std::string link_;
};

// A file whose bytes are no text: an 8-bit one holding a NUL or a control byte text does not
// hold, or one whose UTF-16 or UTF-32 mark it does not live up to. Nothing was written.
class BinaryTextSkipped : public Failure {
public:
    BinaryTextSkipped();
};

// Raised by a sink whose user gave up on the load (Cancel in a progress dialog). Not a failure:
// nothing is shown for it, but the load is as incomplete as after one.
class LoadCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "load cancelled"; }
};

// What is told of a caught exception, whatever it was.
struct Description {
    bool cancelled = false;  // the user's own choice: nothing is told
    std::string message;
    std::string detail;  // may be empty
    // The failure on a line that already names its file.
    std::string after_name;
    std::optional<ShownCode> code;  // set for a failed byte-file operation
    int sys_errno = 0;
    // The step may be tried again from where it started: nothing was touched (not an in-place
    // write that failed half-way).
    bool untouched = true;
    // Set when the save stopped before replacing anything.
    std::optional<SaveStopped::Reason> stopped;

    // The message, with its full stop when a detail follows, and the detail.
    std::vector<std::string> Lines() const;
    // Lines() joined by `between`.
    std::string Joined(const std::string& between) const;
};

// The exception in `failure`, as it is told: every failure by its own message, std::bad_alloc as
// the system's words for ENOMEM, any other std::exception by what(), anything else as an unknown
// failure.
Description Describe(std::exception_ptr failure);

// Raises the failure of a call on `path` that set errno to `err`. ENOENT becomes code 2 when the
// file's folder exists and 3 when it does not.
[[noreturn]] void ThrowIoFailure(int err, const std::string& path);

// "Cannot open file "%s". %s" and "Cannot create file "%s". %s", with the full path and the
// system's description of `err`.
EditorFileFailure CannotOpenFile(const std::string& name, int err);
EditorFileFailure CannotCreateFile(const std::string& name, int err);

}  // namespace tolvane
