// The Search button and the find dialog's events.
#include <QPushButton>

#include "editor_window/editor_window.h"
#include "editor_window/find_dialog.h"
#include "platform/dialogs.h"
#include "platform/editor_control.h"

namespace tolvane {

void TNembra::sfwdClick() {
    ShowDocument(state_, ViewState{true});
    // The point is taken as a screen position, wherever the main window stands; it places the
    // dialog's frame, as the form's position places the main window's.
    dialogs::MoveFrame(FindDialog1, QPoint(Editor->x() + 373, Editor->y() + 3));
    FindDialog1->show();
    FindDialog1->raise();
    FindDialog1->activateWindow();
}

void TNembra::FindDialog1Find() {
    const long length = Editor->SelectionLength();
    const long start = length != 0 ? Editor->SelectionStart() + length : 0;
    long match_length = 0;
    const long found =
        Editor->FindText(FindDialog1->findText().toUtf8().toStdString(), start, &match_length);
    if (found >= 0) {
        activateWindow();
        Editor->setFocus();
        Editor->SetSelectionStart(found);
        Editor->SetSelectionLength(match_length);
        return;
    }
    dialogs::Information(FindDialog1, "Information", "Not found");
    Editor->SetSelectionLength(0);
}

void TNembra::FindDialog1Close() {
    ShowDocument(state_, ViewState{false});
}

}  // namespace tolvane
