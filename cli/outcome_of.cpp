#include "cli/outcome_of.h"

#include <cerrno>
#include <exception>
#include <new>

#include "cli/convert_file.h"
#include "cli/descriptor_share.h"
#include "document/byte_file.h"
#include "document/error_text.h"
#include "document/io_failure.h"
#include "document/save_types.h"

namespace tolvane::cli {

Outcome Failed(const std::string& message) {
    Outcome outcome;
    outcome.failed = true;
    outcome.line = message;
    return outcome;
}

namespace {

// One line per file: the detail, when there is one, follows on the same line.
std::string OneLine(const IoFailure& failure) {
    const std::string message = failure.what();
    return failure.detail().empty() ? message : WithFullStop(message) + " " + failure.detail();
}

// A failure that another try may not meet: the file was not touched, and it was only short of
// descriptors. Standard input cannot be read twice.
Outcome Retryable(Outcome outcome, const std::string& name, int err) {
    outcome.out_of_descriptors = name != "-" && NoDescriptorLeft(err);
    return outcome;
}

}  // namespace

Outcome OutcomeOrFailure(const std::string& name, const std::function<Outcome()>& step) {
    try {
        return step();
    } catch (const NotRegularFile&) {
        // Its message names the file again, which the line does already.
        return Failed("Not a regular file");
    } catch (const InPlaceFailure& failure) {
        // The file was touched: never done again from a start that is not there any more.
        return Failed(OneLine(failure));
    } catch (const IoFailure& failure) {
        return Retryable(Failed(OneLine(failure)), name, failure.sys_errno());
    } catch (const EditorFileFailure& failure) {
        return Retryable(Failed(failure.what()), name, failure.sys_errno());
    } catch (const BinarySkipped&) {
        return Failed(kBinarySkippedMessage);
    } catch (const SaveStopped& stopped) {
        const bool without = stopped.reason() == SaveStopped::Reason::BackupNameTooLong ||
                             stopped.reason() == SaveStopped::Reason::BackupFolderReadOnly;
        return Failed(stopped.what() +
                      std::string(without ? " (--no-backup converts it without one)" : ""));
    } catch (const std::bad_alloc&) {
        return Failed(SystemErrorText(ENOMEM));
    } catch (const std::exception& failure) {
        return Failed(failure.what());
    }
}

}  // namespace tolvane::cli
