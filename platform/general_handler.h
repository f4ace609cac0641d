#pragma once

#include <QString>
#include <exception>
#include <utility>

#include "document/io_failure.h"
#include "document/text_loader.h"
#include "platform/dialogs.h"
#include "text_rules/display_text.h"

class QWidget;

namespace tolvane {

// The application's general handler: every handler is connected through it, so that a failure
// ends the handler at the failing step, is shown in the error box, and never crosses a Qt frame.
// The result takes no arguments, so it connects to any signal.
template <class Handler>
auto Guarded(QWidget* owner, Handler handler) {
    return [owner, handler = std::move(handler)]() {
        try {
            handler();
        } catch (const LoadCancelled&) {
            // The user's own choice; the handler has already settled the window.
        } catch (const IoFailure& failure) {
            dialogs::ErrorBox(owner, FailureText(failure));
        } catch (const std::exception& failure) {
            // Messages name files by their bytes, which need not be text.
            dialogs::ErrorBox(owner, DisplayText(failure.what()));
        }
    };
}

}  // namespace tolvane
