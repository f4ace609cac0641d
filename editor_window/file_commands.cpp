// Loading a document, and the commands that start, replace and end one.
#include <QApplication>

#include "editor_window/editor_window.h"
#include "editor_window/find_dialog.h"
#include "editor_window/format_tooltip.h"
#include "platform/dialogs.h"
#include "platform/editor_control.h"
#include "platform/editor_load.h"
#include "platform/file_progress.h"
#include "text_rules/display_text.h"

namespace tolvane {

void TNembra::LoadDocument() {
    const FlagWhile busy(file_busy_);
    try {
        ReadDocument();
    } catch (...) {
        // Whatever part of the file was read is not the file: nothing is left that Save could
        // write over it. A cancelled load ends the same way, only without a box.
        ShowNoDocument();
        throw;
    }
}

void TNembra::ReadDocument() {
    // Until the text is in, the window offers nothing and still names what it had: the loaded
    // file's state comes in one step once the load is whole, or the closed one if it is not.
    ShowLoading();
    Editor->ClearText();
    ResetTextLook();
    repaint();
    FileProgress progress(this, DisplayText(state_.file_name));
    // The format comes from the same read as the text, so a file replaced meanwhile cannot give
    // one version's text with the other's format.
    const LoadedDocument loaded = LoadIntoEditor(*Editor, state_.file_path, &progress);
    // Git is quick, and bounded: a project that makes it hang costs at most a few seconds.
    ShowDocument(state_.FromLoad(loaded, ProjectPolicyOf(state_.file_path)));
    if (loaded.longest_line > EditorControl::kSlowLine) {
        dialogs::Information(
            this, "Information",
            QString("The file \"%1\" has a line of %2 MB; editing it will be slow.")
                .arg(DisplayText(state_.file_name))
                .arg(loaded.longest_line / double(1 << 20), 0, 'f', 1),
            dialogs::Place::OverWindow);
    }
}

void TNembra::open_buttonClick() {
    if (DocumentOpen() && dialogs::Confirm(this) == dialogs::Answer::No) return;
    const auto chosen = dialogs::OpenFileName(this, {"Open", state_.file_name, false});
    if (!chosen) return;
    SetDocumentFileName(*chosen);
    LoadDocument();
}

void TNembra::new_buttonClick() {
    // Dismissing the question is no licence to throw the text away.
    if (DocumentOpen() && dialogs::Confirm(this) != dialogs::Answer::Yes) return;
    ResetTextLook();
    CloseFindDialog();
    Editor->ClearText();
    // The file name stays: the Open dialog still proposes the last file opened.
    ShowDocument(state_.Fresh(DocumentKind::New));
}

void TNembra::close_buttonClick() {
    if (dialogs::Confirm(this) != dialogs::Answer::Yes) return;
    ShowNoDocument();
}

// The state after Close File; the document file name stays, as the Open dialog's proposal.
void TNembra::ShowNoDocument() {
    CloseFindDialog();
    Editor->ClearText();
    ShowDocument(state_.Fresh(DocumentKind::None));
}

void TNembra::CloseFindDialog() {
    if (!FindDialog1->isVisible()) return;
    // Queued, so that its close handler runs after the command that asked; Search counts as free
    // from now on.
    view_.find_dialog_open = false;
    QMetaObject::invokeMethod(FindDialog1, "close", Qt::QueuedConnection);
}

void TNembra::Exit_buttonClick() {
    if (DocumentOpen() && dialogs::Confirm(this) != dialogs::Answer::Yes) return;
    // Ends the message loop without closing the windows, so the close box's question is not
    // asked a second time.
    QCoreApplication::exit(0);
}

}  // namespace tolvane
