#pragma once

#include <stdexcept>
#include <string>

namespace tolvane {

// A failed byte-file operation. The code is the one the messages are keyed by (2 file not found,
// 3 invalid filename, 5 access denied, 101 disk full ...), not the raw errno.
class IoFailure : public std::runtime_error {
public:
    explicit IoFailure(int code, int sys_errno = 0);
    IoFailure(int code, int sys_errno, const std::string& message);
    int code() const { return code_; }
    // The errno behind the failure, 0 when there was none.
    int sys_errno() const { return sys_errno_; }

private:
    int code_;
    int sys_errno_;
};

// A failure of the editor's own load or of creating a file to save into; the message names the file.
class EditorFileFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user-facing message for a failure code.
std::string IoMessage(int code);

// Maps errno of a call on `path` to a failure code. ENOENT becomes 2 when the file's folder exists
// and 3 when it does not. An errno without a code of its own is its own code, and its failure reads
// "I/O error N" even where N is also a code with a message (EIO is 5, which is not access denied).
int CodeFromErrno(int err, const std::string& path);

[[noreturn]] void ThrowIoFailure(int err, const std::string& path);

// "Cannot open file "%s". %s" and "Cannot create file "%s". %s", with the full path and the
// system's description of `err`.
EditorFileFailure CannotOpenFile(const std::string& name, int err);
EditorFileFailure CannotCreateFile(const std::string& name, int err);

// `name` made absolute by prefixing the current folder; "." and ".." are left to the system.
std::string FullPath(const std::string& name);

// strerror(err) without trailing blanks, line breaks and full stops.
std::string SystemErrorText(int err);

}  // namespace tolvane
