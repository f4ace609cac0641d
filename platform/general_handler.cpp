/*
 * Describes a caught failure and shows that text in an error box, unless the description marks a
 * cancellation.
 */
#include "platform/general_handler.h"

#include "document/failure.h"
#include "platform/dialogs.h"
#include "text_rules/display_text.h"

namespace tolvane {

void ShowFailure(QWidget* owner, std::exception_ptr failure) {
    const Description told = Describe(std::move(failure));
    if (told.cancelled) return;
    dialogs::ErrorBox(owner, FailureText(told));
}

}  // namespace tolvane
