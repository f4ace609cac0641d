/*
 * Builds the user-facing lines of failed saves. InPlaceFailure is its cause with a detail added,
 * plus an optional rescue name. SaveStopped turns its reason, `other` and `link` into its what()
 * text through StoppedLine and keeps all three.
 */
#include "document/save_types.h"

#include <utility>

#include "document/paths.h"

namespace tolvane {

// `rescue` is stored as given; the base is the cause as WithDetail returns it.
InPlaceFailure::InPlaceFailure(const IoFailure& cause, std::string detail,
                               std::optional<std::string> rescue)
    : IoFailure(cause.WithDetail(std::move(detail))), rescue_(std::move(rescue)) {}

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
        // With an empty `link` and an empty `other` this reads "replaced by another program during
        // the save; it is left as it is, and the new text could not be kept beside it".
        case Reason::ReplacedDuringSave:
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
    // Only for a value outside the listed reasons: an empty line.
    return {};
}

}  // namespace

// The base is built first, from `other` and `link` as still held by the parameters, before the
// members below move them.
SaveStopped::SaveStopped(Reason reason, std::string target, std::string other, std::string link)
    : std::runtime_error(StoppedLine(reason, other, link)),
      reason_(reason),
      target_(std::move(target)),
      other_(std::move(other)),
      link_(std::move(link)) {}

}  // namespace tolvane
