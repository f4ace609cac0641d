#include "cli/outcome_of.h"

#include <exception>

#include "cli/descriptor_share.h"
#include "document/failure.h"

namespace tolvane::cli {

Outcome Failed(const std::string& message) {
    Outcome outcome;
    outcome.failed = true;
    outcome.line = message;
    return outcome;
}

Outcome OutcomeOrFailure(const std::string& name, const std::function<Outcome()>& step) {
    try {
        return step();
    } catch (...) {
        const Description failure = Describe(std::current_exception());
        std::string line = failure.after_name;
        if (failure.stopped && SaveStopped::WithoutBackupWouldSave(*failure.stopped)) {
            line += " (--no-backup converts it without one)";
        }
        Outcome outcome = Failed(line);
        // Another try may not meet a failure that was only a shortage of descriptors, where the
        // file was not touched. Standard input cannot be read twice.
        outcome.out_of_descriptors =
            failure.untouched && name != "-" && NoDescriptorLeft(failure.sys_errno);
        return outcome;
    }
}

}  // namespace tolvane::cli
