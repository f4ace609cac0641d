// Save, Save as, and the changes that offer saving again.
#include <QPushButton>

#include "document/save_pipeline.h"
#include "editor_window/editor_window.h"
#include "editor_window/file_names.h"
#include "platform/dialogs.h"
#include "platform/editor_control.h"

namespace tolvane {

void TNembra::save_buttonClick() {
    save_button->setEnabled(false);
    saveas_button->setEnabled(false);
    SavePipeline(document_path_, document_path_, file_format_, Editor->Text());
}

void TNembra::saveas_buttonClick() {
    const auto chosen = dialogs::SaveFileName(this, {"Save As", save_dialog_name_, true});
    if (!chosen) return;
    save_dialog_name_ = *chosen;
    save_button->setEnabled(false);
    saveas_button->setEnabled(false);
    std::optional<std::string> backup_source;
    if (new_document_ == 0) backup_source = document_path_;
    SavePipeline(*chosen, backup_source, file_format_, Editor->Text());
    // Only a save that worked may claim the new name.
    setWindowTitle(DocumentCaption(*chosen));
    new_document_ = 0;
    SetDocumentFileName(*chosen);
}

void TNembra::EditorChange() {
    if (new_document_ == 1) {
        save_button->setEnabled(false);
        saveas_button->setEnabled(true);
    } else {
        save_button->setEnabled(true);
        saveas_button->setEnabled(true);
    }
}

void TNembra::Unix_formatClick() {
    file_format_ = FileFormat::Unix;
    EnableSaveButtonsAfterChange();
}

void TNembra::PC_formatClick() {
    file_format_ = FileFormat::PC;
    EnableSaveButtonsAfterChange();
}

void TNembra::EnableSaveButtonsAfterChange() {
    saveas_button->setEnabled(true);
    if (new_document_ == 0) save_button->setEnabled(true);
}

}  // namespace tolvane
