/*
 * Builds the messages of the failure hierarchy and sorts any caught exception into a Description.
 * Constructors pick their text: IoMessage for a code, StoppedLine for a stopped save, NotRegular
 * for a name that is no regular file. ThrowIoFailure maps an errno to a ShownCode through
 * MappedCode, which asks the file system about the folder on ENOENT. Describe rethrows the
 * exception and catches from the most derived type down, so InPlaceFailure must stay before
 * IoFailure, and both IoFailure and SaveStopped before Failure.
 */
#include "document/failure.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "document/error_text.h"
#include "document/paths.h"
#include "os/file.h"

namespace tolvane {

Failure::Failure(const std::string& message, int sys_errno, std::string detail)
    : std::runtime_error(message), detail_(std::move(detail)), sys_errno_(sys_errno) {}

// Reuses Description::Joined, so the message gets its full stop only when a detail follows.
std::string Failure::AfterName() const {
    Description told;
    told.message = what();
    told.detail = detail_;
    return told.Joined(" ");
}

IoFailure::IoFailure(ShownCode code, int sys_errno)
    : Failure(IoMessage(code), sys_errno), code_(code) {}

IoFailure::IoFailure(ShownCode code, int sys_errno, const std::string& message, std::string detail)
    : Failure(message, sys_errno, std::move(detail)), code_(code) {}

// Returns a changed copy, so calls can chain on a temporary, as NotRegular does with OnPath.
IoFailure IoFailure::WithDetail(std::string detail) const {
    IoFailure copy(*this);
    copy.detail_ = std::move(detail);
    return copy;
}

IoFailure IoFailure::OnPath(std::string path) const {
    IoFailure copy(*this);
    copy.path_ = std::move(path);
    return copy;
}

namespace {

IoFailure NotRegular(NotRegularFile::When when, const std::string& name, os::FileType found) {
    // Opening carries errno 0 and names the file in its message with no path set. Saving uses
    // EISDIR for a folder and EINVAL otherwise, with the generic message and the name in the
    // detail.
    if (when == NotRegularFile::When::Opening) {
        return IoFailure(ShownCode::AccessDenied, 0,
                         "Cannot open file \"" + FullPath(name) + "\". Not a regular file");
    }
    const int err = found == os::FileType::Folder ? EISDIR : EINVAL;
    return IoFailure(ShownCode::AccessDenied, err, IoMessage(ShownCode::AccessDenied),
                     "\"" + FullPath(name) + "\" is not a regular file.")
        .OnPath(name);
}

}  // namespace

NotRegularFile::NotRegularFile(When when, const std::string& name, os::FileType found)
    : IoFailure(NotRegular(when, name, found)), when_(when) {}

std::string NotRegularFile::AfterName() const {
    // The opening's message names the file again.
    return when_ == When::Opening ? "Not a regular file" : IoFailure::AfterName();
}

// The cause's code, errno and path are kept; only its detail is replaced.
InPlaceFailure::InPlaceFailure(const IoFailure& cause, std::string detail,
                               std::optional<std::string> rescue)
    : IoFailure(cause.WithDetail(std::move(detail))), rescue_(std::move(rescue)) {}

BinaryTextSkipped::BinaryTextSkipped() : Failure("binary file skipped (use --force)") {}

namespace {

std::string Quoted(const std::string& name) {
    return "\"" + FullPath(name) + "\"";
}

std::string StoppedLine(SaveStopped::Reason reason, const std::string& other,
                        const std::string& link) {
    using Reason = SaveStopped::Reason;
    switch (reason) {
        case Reason::Changed:
            return "changed by another program since it was read; left as it is";
        case Reason::Deleted:
            return "deleted by another program since it was read";
        case Reason::ReplacedByLink:
            return "replaced by a link to \"" + other + "\" since it was read; left as it is";
        case Reason::ReplacedDuringSave:
            // With both `link` and `other` empty: "replaced by another program during the save; it
            // is left as it is, and the new text could not be kept beside it".
            return (link.empty() ? std::string("replaced by another program")
                                 : "replaced by a link to \"" + link + "\"") +
                   " during the save; it is left as it is, " +
                   (other.empty() ? std::string("and the new text could not be kept beside it")
                                  : "and the new text is in " + Quoted(other));
        case Reason::BackupNameTooLong:
            return "not saved: its backup file cannot be made, its name would be too long";
        case Reason::BackupFolderReadOnly:
            return "not saved: its backup file cannot be made in this folder";
        case Reason::BackupIncomplete:
            return "not saved: " + Quoted(other) +
                   " holds the only good copy of an earlier save that did not complete; left as "
                   "it is";
    }
    // Reached only for a value outside the listed reasons, which gives an empty message.
    return {};
}

}  // namespace

SaveStopped::SaveStopped(Reason reason, std::string target, std::string other, std::string link)
    : Failure(StoppedLine(reason, other, link)),
      reason_(reason),
      target_(std::move(target)),
      other_(std::move(other)),
      link_(std::move(link)) {}

std::string IoMessage(ShownCode code) {
    switch (code) {
        case ShownCode::FileNotFound:
            return "File not found";
        case ShownCode::InvalidFilename:
            return "Invalid filename";
        case ShownCode::TooManyOpenFiles:
            return "Too many open files";
        case ShownCode::AccessDenied:
            return "File access denied";
        case ShownCode::ReadBeyondEnd:
            return "Read beyond end of file";
        case ShownCode::DiskFull:
            return "Disk full";
        case ShownCode::InvalidNumericInput:
            return "Invalid numeric input";
        // These fall to the numbered text: SharingViolation gives "I/O error 32" and None gives
        // "I/O error 0".
        case ShownCode::None:
        case ShownCode::SharingViolation:
            break;
    }
    return "I/O error " + std::to_string(static_cast<int>(code));
}

std::vector<std::string> Description::Lines() const {
    // With no detail there is one line, and no full stop is added.
    if (detail.empty()) return {message};
    return {WithFullStop(message), detail};
}

std::string Description::Joined(const std::string& between) const {
    const std::vector<std::string> lines = Lines();
    // Lines() always holds at least the message, so front() exists.
    std::string joined = lines.front();
    for (std::size_t i = 1; i < lines.size(); ++i) joined += between + lines[i];
    return joined;
}

Description Describe(std::exception_ptr failure) {
    Description told;
    const auto of = [&told](const Failure& known) {
        told.message = known.what();
        told.detail = known.detail();
        told.after_name = known.AfterName();
        told.sys_errno = known.sys_errno();
    };
    try {
        std::rethrow_exception(failure);
    } catch (const LoadCancelled&) {
        told.cancelled = true;
    } catch (const InPlaceFailure& failed) {
        of(failed);
        told.code = failed.code();
        // An in-place write that failed half-way cannot just be tried again.
        told.untouched = false;
    } catch (const IoFailure& failed) {
        of(failed);
        told.code = failed.code();
    } catch (const SaveStopped& stopped) {
        of(stopped);
        told.stopped = stopped.reason();
    } catch (const Failure& failed) {
        of(failed);
    } catch (const std::bad_alloc&) {
        // Message and after_name are the same text, detail stays empty and code unset; the same
        // holds for the two catches below.
        told.message = told.after_name = SystemErrorText(ENOMEM);
    } catch (const std::exception& other) {
        told.message = told.after_name = other.what();
    } catch (...) {
        told.message = told.after_name = "Unknown failure";
    }
    return told;
}

namespace {

bool IsFolder(const std::string& path) {
    os::FileInfo info;
    return os::InfoOfPath(path, true, &info) == 0 && info.type == os::FileType::Folder;
}

}  // namespace

namespace {

// Nothing for an errno that has no code of its own.
std::optional<ShownCode> MappedCode(int err, const std::string& path) {
    switch (err) {
        case ENOENT:
            // For "/a/b.txt", FileNotFound when "/a" is a folder, InvalidFilename when it is
            // missing or not a folder.
            return IsFolder(FolderOf(path)) ? ShownCode::FileNotFound : ShownCode::InvalidFilename;
        case ENOTDIR:
        case ENAMETOOLONG:
            return ShownCode::InvalidFilename;
        case EMFILE:
        case ENFILE:
            return ShownCode::TooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ShownCode::AccessDenied;
        case ENOSPC:
#ifdef EDQUOT  // no quotas on Windows
        case EDQUOT:
#endif
        case EFBIG:
            return ShownCode::DiskFull;
        case EBUSY:
        case ETXTBSY:
        // Where EAGAIN and EWOULDBLOCK are one number, a second case label would repeat it.
        case EWOULDBLOCK:
#if EAGAIN != EWOULDBLOCK  // one number on Linux, two on Windows
        case EAGAIN:
#endif
            return ShownCode::SharingViolation;
        default:
            return std::nullopt;
    }
}

}  // namespace

void ThrowIoFailure(int err, const std::string& path) {
    const std::optional<ShownCode> code = MappedCode(err, path);
    if (!code) {
        // The number shown is the errno itself, not a ShownCode, and the code stays None.
        throw IoFailure(ShownCode::None, err, "I/O error " + std::to_string(err)).OnPath(path);
    }
    throw IoFailure(*code, err).OnPath(path);
}

EditorFileFailure CannotOpenFile(const std::string& name, int err) {
    // The errno is kept as sys_errno beside the message.
    return EditorFileFailure("Cannot open file \"" + FullPath(name) + "\". " + SystemErrorText(err),
                             err);
}

EditorFileFailure CannotCreateFile(const std::string& name, int err) {
    return EditorFileFailure(
        "Cannot create file \"" + FullPath(name) + "\". " + SystemErrorText(err), err);
}

}  // namespace tolvane
