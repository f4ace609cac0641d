#pragma once

#include <exception>
#include <utility>

class QWidget;

namespace tolvane {

// Shows the caught `failure` in the error box, each of its lines as text; a cancelled load shows
// nothing, being the user's own choice.
void ShowFailure(QWidget* owner, std::exception_ptr failure);

// The application's general handler: every handler is connected through it, so that a failure
// ends the handler at the failing step, is shown in the error box, and never crosses a Qt frame.
// The result takes no arguments, so it connects to any signal.
template <class Handler>
auto GeneralHandler(QWidget* owner, Handler handler) {
    return [owner, handler = std::move(handler)]() {
        try {
            handler();
        } catch (...) {
            ShowFailure(owner, std::current_exception());
        }
    };
}

}  // namespace tolvane
