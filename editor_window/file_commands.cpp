// Loading a document, and the commands that start, replace and end one.
#include <QApplication>
#include <QPushButton>
#include <QRadioButton>
#include <new>

#include "document/file_text.h"
#include "document/text_loader.h"
#include "editor_window/editor_window.h"
#include "editor_window/file_names.h"
#include "editor_window/find_dialog.h"
#include "platform/dialogs.h"
#include "platform/display_text.h"
#include "platform/editor_control.h"
#include "platform/file_progress.h"

namespace tolvane {

void TNembra::LoadDocument() {
    try {
        ReadDocument();
    } catch (const std::bad_alloc&) {
        ShowNoDocument();
        throw NotEnoughMemoryToOpen(document_path_);
    } catch (...) {
        // Whatever part of the file was read is not the file: nothing is left that Save could
        // write over it. A cancelled load ends the same way, only without a box.
        ShowNoDocument();
        throw;
    }
}

void TNembra::ReadDocument() {
    Unix_format->setEnabled(true);
    PC_format->setEnabled(true);
    file_format_ = FileFormat::Unix;
    Unix_format->setChecked(true);
    repaint();
    Editor->ResetDefaultCharFormat();
    new_document_ = 0;
    save_button->setEnabled(true);
    saveas_button->setEnabled(true);
    close_button->setEnabled(true);
    Editor->setEnabled(true);
    SetEditorColour(Colour::Window);
    Editor->ClearText();
    FileProgress progress(this, DisplayText(document_file_name_));
    const LoadedText loaded = Editor->LoadFile(document_path_, &progress);
    identity_ = loaded.identity;
    // The format comes from the same read as the text, so a file replaced meanwhile cannot
    // give one version's text with the other's format.
    if (FormatOfBreaks(loaded.breaks) == FileFormat::PC) {
        file_format_ = FileFormat::PC;
        PC_format->setChecked(true);
    }
    setWindowTitle(DocumentCaption(document_file_name_));
    if (find_dialog_open_ == 0) sfwd->setEnabled(true);
}

void TNembra::open_buttonClick() {
    if (DocumentOpen() && dialogs::Confirm(this) == dialogs::Answer::No) return;
    const auto chosen = dialogs::OpenFileName(this, {"Open", document_file_name_, false});
    if (!chosen) return;
    SetDocumentFileName(*chosen);
    LoadDocument();
}

void TNembra::new_buttonClick() {
    // Dismissing the question is no licence to throw the text away.
    if (DocumentOpen() && dialogs::Confirm(this) != dialogs::Answer::Yes) return;
    Unix_format->setEnabled(true);
    PC_format->setEnabled(true);
    file_format_ = FileFormat::Unix;
    Unix_format->setChecked(true);
    repaint();
    Editor->ResetDefaultCharFormat();
    new_document_ = 1;
    // Closing is queued: the dialog's close handler runs after this command, and settles Search.
    if (FindDialog1->isVisible())
        QMetaObject::invokeMethod(FindDialog1, "close", Qt::QueuedConnection);
    close_button->setEnabled(true);
    Editor->ClearText();
    Editor->setEnabled(true);
    SetEditorColour(Colour::Window);
    save_button->setEnabled(false);
    saveas_button->setEnabled(true);
    setWindowTitle("Tolvane: New File");
    sfwd->setEnabled(true);
}

void TNembra::close_buttonClick() {
    if (dialogs::Confirm(this) != dialogs::Answer::Yes) return;
    ShowNoDocument();
}

// The state after Close File; the document file name stays, as the Open dialog's proposal.
void TNembra::ShowNoDocument() {
    // Checked while still enabled, so that its handler's enabling of Save is undone below.
    Unix_format->setChecked(true);
    file_format_ = FileFormat::Unix;
    Unix_format->setEnabled(false);
    PC_format->setEnabled(false);
    if (FindDialog1->isVisible())
        QMetaObject::invokeMethod(FindDialog1, "close", Qt::QueuedConnection);
    Editor->ClearText();
    save_button->setEnabled(false);
    saveas_button->setEnabled(false);
    close_button->setEnabled(false);
    Editor->setEnabled(false);
    SetEditorColour(Colour::Menu);
    new_document_ = 0;
    setWindowTitle("Tolvane");
    sfwd->setEnabled(false);
    new_button->setEnabled(true);
}

void TNembra::Exit_buttonClick() {
    if (DocumentOpen() && dialogs::Confirm(this) != dialogs::Answer::Yes) return;
    // Ends the message loop without closing the windows, so the close box's question is not
    // asked a second time.
    QCoreApplication::exit(0);
}

}  // namespace tolvane
