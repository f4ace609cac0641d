// Save, Save as, and the changes that offer saving again.
#include <QPushButton>

#include "document/save_pipeline.h"
#include "editor_window/editor_window.h"
#include "editor_window/file_names.h"
#include "platform/dialogs.h"
#include "platform/display_text.h"
#include "platform/editor_control.h"
#include "platform/file_progress.h"

namespace tolvane {

bool TNembra::KeepOutsideChange(const std::string& target) {
    if (IdentityOfFile(target) == identity_) return false;
    return dialogs::ConfirmReplaceChanged(this, document_path_) != dialogs::Answer::Yes;
}

bool TNembra::RunSavePipeline(const std::string& target,
                              const std::optional<std::string>& backup_source) {
    // A failed save leaves the buttons as they were: disabled ones say the disk matches the editor.
    const bool save_was = save_button->isEnabled();
    const bool saveas_was = saveas_button->isEnabled();
    save_button->setEnabled(false);
    saveas_button->setEnabled(false);
    SaveRequest request;
    request.target = target;
    request.backup_source = backup_source;
    request.format = file_format_;
    request.text = Editor->Text();
    request.encoding = Editor->fileEncoding();
    request.keep_backup = !kept_backup_.empty() && kept_backup_ == target + ".bak";
    FileProgress progress(this, DisplayText(target), 500, FileProgress::Cancel::NotOffered);
    request.progress = [&progress](std::uint64_t written, std::uint64_t total) {
        progress.Update(written, total);
    };
    const auto restore_buttons = [&] {
        save_button->setEnabled(save_was);
        saveas_button->setEnabled(saveas_was);
    };
    try {
        const SaveOutcome outcome = SavePipeline(request);
        if (request.keep_backup) kept_backup_.clear();
        identity_ = outcome.identity;
        if (!outcome.warning.empty()) dialogs::Warning(this, DisplayText(outcome.warning));
        return true;
    } catch (const InPlaceFailure& failure) {
        restore_buttons();
        // The file is no longer what was loaded, but the change is ours, not another program's.
        if (target == document_path_) identity_ = IdentityOfFile(target);
        if (failure.rescue()) kept_backup_ = *failure.rescue();
        dialogs::ErrorBox(this, FailureText(failure));
    } catch (const IoFailure& failure) {
        restore_buttons();
        dialogs::ErrorBox(this, FailureText(failure));
    } catch (...) {
        restore_buttons();
        throw;
    }
    return false;
}

void TNembra::save_buttonClick() {
    const std::string target = document_path_;
    if (KeepOutsideChange(target)) return;
    RunSavePipeline(target, target);
}

void TNembra::saveas_buttonClick() {
    const auto chosen = dialogs::SaveFileName(this, {"Save As", save_dialog_name_, true});
    if (!chosen) return;
    save_dialog_name_ = *chosen;
    const std::string target = *chosen;
    std::optional<std::string> backup_source;
    if (new_document_ == 0) {
        backup_source = document_path_;
        // Over another file the Save dialog has asked already; over its own, it is a Save.
        if (target == *backup_source && KeepOutsideChange(target)) return;
    }
    if (!RunSavePipeline(target, backup_source)) return;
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
