#pragma once

#include <stdexcept>
#include <string>

#include "document/paths.h"

namespace tolvane {

// A failed byte-file operation. The code is the one the messages are keyed by (2 file not found,
// 3 invalid filename, 5 access denied, 101 disk full ...), never the raw errno: an errno with no
// code of its own has code kNoCode, and its message is "I/O error N" with the errno.
class IoFailure : public std::runtime_error {
public:
    static constexpr int kNoCode = 0;

    explicit IoFailure(int code, int sys_errno = 0);
    IoFailure(int code, int sys_errno, const std::string& message, std::string detail = {});
    int code() const { return code_; }
    // The errno behind the failure, 0 when there was none.
    int sys_errno() const { return sys_errno_; }
    // What the code's message cannot say, such as which file of a save failed; may be empty.
    const std::string& detail() const { return detail_; }
    // The file the failing call was on, where known.
    const std::string& path() const { return path_; }
    IoFailure OnPath(std::string path) const;
    // The same failure with `detail` as its second line.
    IoFailure WithDetail(std::string detail) const;
    // The message as the error box shows it: the code's message, then the detail on a line of its
    // own.
    std::string FullText() const;

private:
    int code_;
    int sys_errno_;
    std::string detail_;
    std::string path_;
};

// A failure of the editor's own load or of creating a file to save into; the message names the
// file.
class EditorFileFailure : public std::runtime_error {
public:
    explicit EditorFileFailure(const std::string& message, int sys_errno = 0)
        : std::runtime_error(message), sys_errno_(sys_errno) {}
    // The errno behind the failure, 0 when there was none.
    int sys_errno() const { return sys_errno_; }

private:
    int sys_errno_;
};

// The user-facing message for a failure code.
std::string IoMessage(int code);

// Raises the failure of a call on `path` that set errno to `err`. ENOENT becomes code 2 when the
// file's folder exists and 3 when it does not.
[[noreturn]] void ThrowIoFailure(int err, const std::string& path);

// "Cannot open file "%s". %s" and "Cannot create file "%s". %s", with the full path and the
// system's description of `err`.
EditorFileFailure CannotOpenFile(const std::string& name, int err);
EditorFileFailure CannotCreateFile(const std::string& name, int err);

}  // namespace tolvane
